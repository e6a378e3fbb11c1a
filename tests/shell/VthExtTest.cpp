/*
 * Builds small widget trees and compares pointers to pin down which widget GetScrollViewer picks.
 * The starting element wins if it scrolls; otherwise child widgets are walked depth first, in
 * child-list order, and null means none was found. The trees are never shown, so no result depends
 * on visibility or geometry.
 */
#include "shell/Controls/VthExt.h"

#include <QAbstractScrollArea>
#include <QGraphicsView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace mq {
namespace {

TEST(VthExtTest, ANullElementOrATreeWithoutAScrollAreaGivesNull) {
    EXPECT_EQ(VthExt::GetScrollViewer(nullptr), nullptr);
    QWidget root;
    auto* inner = new QWidget(&root);
    new QWidget(inner);
    // Objects that are not widgets are no part of the tree searched.
    new QTimer(&root);
    EXPECT_EQ(VthExt::GetScrollViewer(&root), nullptr);
}

TEST(VthExtTest, TheElementItselfComesFirst) {
    QScrollArea outer;
    auto* content = new QWidget;
    // This list scrolls too, so a search that looked at descendants first would return it instead
    // of outer.
    new QListWidget(content);
    outer.setWidget(content);
    EXPECT_EQ(VthExt::GetScrollViewer(&outer), &outer);

    QGraphicsView view;
    EXPECT_EQ(VthExt::GetScrollViewer(&view), &view);
}

TEST(VthExtTest, TheFirstChildSubtreeIsSearchedWholeBeforeTheNextChild) {
    QWidget root;
    auto* first = new QWidget(&root);
    auto* nested = new QWidget(first);
    // Three levels down, while second is a direct child of root: a breadth-first search would
    // return second.
    auto* deep = new QPlainTextEdit(nested);
    auto* second = new QListWidget(&root);
    EXPECT_EQ(VthExt::GetScrollViewer(&root), deep);

    // Hidden elements are still part of the tree.
    first->hide();
    EXPECT_EQ(VthExt::GetScrollViewer(&root), deep);

    delete first;
    EXPECT_EQ(VthExt::GetScrollViewer(&root), second);
}

TEST(VthExtTest, ChildOrderIsTheStackingOrderNotTheLayoutPosition) {
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    auto* below = new QPlainTextEdit(&root);
    auto* above = new QListWidget(&root);
    layout->addWidget(above);
    layout->addWidget(below);
    EXPECT_EQ(VthExt::GetScrollViewer(&root), below);
    // raise() moves below to the end of root's child list, so the order changes from below, above
    // to above, below.
    below->raise();
    EXPECT_EQ(VthExt::GetScrollViewer(&root), above);
}

} // namespace
} // namespace mq
