/*
 * Checks how a list of command line arguments becomes one activation: a plain launch, a file to
 * open or a URI to handle. A table of cases runs through a single parameterized test, which passes
 * the same extension, scheme and base folder each time, so a row holds just the arguments and the
 * expected outcome. Two plain tests then cover what those fixed values leave out: the default base
 * folder and a different scheme.
 */
#include "platform/app/Activation.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

using namespace mq::platform;

struct ActivationCase {
    const char* name;
    QStringList arguments;
    ActivationKind kind;
    QString filePath; // expected, relative ones resolved against /work/dir
    QString uri;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ActivationCase. Instantiated tests are numbered, and the name printed here tells which row a
// number means.
void PrintTo(const ActivationCase& c, std::ostream* os) {
    *os << c.name;
}

class ActivationFromCommandLine : public ::testing::TestWithParam<ActivationCase> {};

TEST_P(ActivationFromCommandLine, DecidesTheKind) {
    const ActivationCase& c = GetParam();
    const ActivationArguments result = ActivationArguments::FromCommandLine(
        c.arguments, QStringLiteral(".mq"), QStringLiteral("marqueboard"), QStringLiteral("/work/dir"));
    EXPECT_EQ(result.Kind, c.kind);
    EXPECT_EQ(result.FilePath, c.filePath);
    EXPECT_EQ(result.Uri, c.uri.isEmpty() ? QUrl() : QUrl(c.uri));
}

// QStringLiteral takes a literal and not a parameter, hence the conversion at run time.
QString Q(const char* text) {
    return QString::fromUtf8(text);
}

// Paths are expected absolute and cleaned: sub/../Book.mq under /work/dir gives /work/dir/Book.mq,
// not a mere join of the two. When several arguments would match, the earlier one decides,
// whatever its kind; the two rows with a.mq and marqueboard:x in either order pin this down.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActivationFromCommandLine,
    ::testing::Values(
        ActivationCase{"Empty", {}, ActivationKind::Launch, {}, {}},
        ActivationCase{"UnknownOnly", {Q("--verbose"), Q("notes.txt")}, ActivationKind::Launch, {}, {}},
        ActivationCase{"AbsoluteFile", {Q("/home/u/Book.mq")}, ActivationKind::File, Q("/home/u/Book.mq"), {}},
        ActivationCase{
            "RelativeFileMadeAbsolute", {Q("sub/../Book.mq")}, ActivationKind::File, Q("/work/dir/Book.mq"), {}},
        ActivationCase{"ExtensionAnyCase", {Q("Book.MQ")}, ActivationKind::File, Q("/work/dir/Book.MQ"), {}},
        ActivationCase{
            "MissingFileKept", {Q("/no/such/place/x.mq")}, ActivationKind::File, Q("/no/such/place/x.mq"), {}},
        ActivationCase{
            "FileUrl", {Q("file:///home/u/My%20Book.mq")}, ActivationKind::File, Q("/home/u/My Book.mq"), {}},
        ActivationCase{"UnknownSkippedBeforeFile",
                       {Q("--flag"), Q("a.txt"), Q("b.mq")},
                       ActivationKind::File,
                       Q("/work/dir/b.mq"),
                       {}},
        ActivationCase{"OptionEndingInExtensionIgnored", {Q("--open=x.mq")}, ActivationKind::Launch, {}, {}},
        ActivationCase{"BareExtensionIsNoFile", {Q(".mq"), Q("/tmp/.mq")}, ActivationKind::Launch, {}, {}},
        ActivationCase{"OtherExtensionIgnored", {Q("Book.mqx"), Q("Book.mq.bak")}, ActivationKind::Launch, {}, {}},
        ActivationCase{
            "Protocol", {Q("marqueboard:open?page=2")}, ActivationKind::Protocol, {}, Q("marqueboard:open?page=2")},
        ActivationCase{
            "ProtocolSchemeAnyCase", {Q("MarqueBoard://x")}, ActivationKind::Protocol, {}, Q("MarqueBoard://x")},
        ActivationCase{"OtherSchemeIgnored", {Q("https://example.org/a.mq?x")}, ActivationKind::Launch, {}, {}},
        ActivationCase{"FirstFileWins", {Q("a.mq"), Q("marqueboard:x")}, ActivationKind::File, Q("/work/dir/a.mq"), {}},
        ActivationCase{
            "FirstProtocolWins", {Q("marqueboard:x"), Q("a.mq")}, ActivationKind::Protocol, {}, Q("marqueboard:x")},
        ActivationCase{"SchemeNameAloneIsNoProtocol", {Q("marqueboard")}, ActivationKind::Launch, {}, {}}));

TEST(ActivationArguments, RelativePathsDefaultToTheCurrentFolder) {
    // With the base folder left out, the expected path comes from the process's current folder, so
    // nothing may change that folder between this call and the check.
    const ActivationArguments result =
        ActivationArguments::FromCommandLine({QStringLiteral("x.mq")}, QStringLiteral(".mq"), QStringLiteral("mb"));
    EXPECT_EQ(result.Kind, ActivationKind::File);
    EXPECT_EQ(result.FilePath, QDir::current().absoluteFilePath(QStringLiteral("x.mq")));
}

TEST(ActivationArguments, TheSchemeIsTheCallers) {
    // The first entry would win under the table's scheme. Here it must be passed over, which shows
    // that the scheme comes from the argument.
    const QStringList arguments{QStringLiteral("marqueboard:x"), QStringLiteral("other:y")};
    const ActivationArguments result =
        ActivationArguments::FromCommandLine(arguments, QStringLiteral(".mq"), QStringLiteral("other"));
    EXPECT_EQ(result.Kind, ActivationKind::Protocol);
    EXPECT_EQ(result.Uri, QUrl(QStringLiteral("other:y")));
}

} // namespace
