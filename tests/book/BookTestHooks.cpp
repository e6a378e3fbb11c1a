/*
 * Registers, during static initialisation, one hook that resets the book's static state and the
 * platform overrides, so that a test's leftovers do not reach the next one.
 */
#include "book/BuildInfo.h"
#include "book/DrawingPersistence.h"
#include "book/LoadedDrawingBook.h"
#include "platform/core/DisplayInformation.h"
#include "platform/storage/AtomicWrite.h"
#include "shell/Global.h"
#include "tests/support/TestSupport.h"

namespace {
// Every test of the book starts from the process's initial static state.
struct BookResetHooks {
    BookResetHooks() {
        mq::testing::AddResetHook([] {
            mq::DrawingPersistence::ResetForTesting();
            mq::LoadedDrawingBook::ResetForTesting();
            mq::Global::ResetForTesting();
            // An empty value removes the override, as the empty fault does below.
            mq::BuildInfo::SetBuildForTesting(std::nullopt);
            mq::platform::DisplayInformation::SetOverrideForTesting(std::nullopt);
            mq::platform::SetAtomicWriteFaultForTesting({});
        });
    }
} hooks;
} // namespace
