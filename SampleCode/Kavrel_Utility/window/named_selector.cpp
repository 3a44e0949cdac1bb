// SPDX-License-Identifier: MIT
#include "named_selector.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>

namespace kavrel::ui {

namespace {

// The list of items stays the selector's child, as in Qt's own interface.
class NamedSelector : public QAccessibleWidget {
 public:
  explicit NamedSelector(QComboBox* selector) : QAccessibleWidget(selector, QAccessible::ComboBox) {}

  QString text(QAccessible::Text kind) const override {
    // The current item is given as the value only. The name comes from the base class, which reads
    // the widget's accessible name.
    if (kind == QAccessible::Value) return Selector()->currentText();
    return QAccessibleWidget::text(kind);
  }

  int childCount() const override { return 1; }
  QAccessibleInterface* child(int index) const override {
    // The view that shows the items is the only child; childCount and indexOfChild have to agree
    // with this.
    return index == 0 ? QAccessible::queryAccessibleInterface(Selector()->view()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child && child->object() == Selector()->view() ? 0 : -1;
  }

  QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
  void doAction(const QString& action) override {
    if (action == showMenuAction() || action == pressAction()) Selector()->showPopup();
  }

 private:
  // The cast holds because the constructor accepts nothing but a QComboBox.
  QComboBox* Selector() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* NamedSelectors(const QString&, QObject* object) {
  auto* selector = qobject_cast<QComboBox*>(object);
  // Null tells Qt to go on to its other factories, so selectors without an accessible name, and
  // all other objects, keep the interface Qt gives them.
  if (!selector || selector->accessibleName().isEmpty()) return nullptr;
  return new NamedSelector(selector);
}

}  // namespace

void NameSelectorsByTheirLabel() {
  // A static's initialiser runs on the first call alone, so the factory is installed once however
  // many windows are built.
  static const bool installed = [] {
    QAccessible::installFactory(NamedSelectors);
    return true;
  }();
  (void)installed;
}

}  // namespace kavrel::ui
