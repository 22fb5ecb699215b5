#pragma once
// Controls of a window found by their object names, as a user finds them by their
// labels: the pages keep their widgets to themselves.

#include <gtest/gtest.h>

#include <QObject>
#include <QString>
#include <QTreeWidget>
#include <QWidget>

namespace kelvor::ui::testing {

// A control of a window by its object name; fails the test when there is none.
template <class T = QWidget>
T* Child(const QObject* parent, const QString& name) {
  T* child = parent->findChild<T*>(name);
  EXPECT_NE(child, nullptr) << name.toStdString();
  return child;
}
template <class T = QWidget>
T* Child(const QObject& parent, const QString& name) {
  return Child<T>(&parent, name);
}

// The two roots of the User Functions page's tree: "User Functions" and
// "Built-In Functions".
inline QTreeWidgetItem* UserRoot(const QObject& parent) {
  return Child<QTreeWidget>(parent, QStringLiteral("functionTree"))->topLevelItem(0);
}
inline QTreeWidgetItem* BuiltinRoot(const QObject& parent) {
  return Child<QTreeWidget>(parent, QStringLiteral("functionTree"))->topLevelItem(1);
}
inline QTreeWidgetItem* UserRoot(const QObject* parent) { return UserRoot(*parent); }
inline QTreeWidgetItem* BuiltinRoot(const QObject* parent) { return BuiltinRoot(*parent); }

}  // namespace kelvor::ui::testing
