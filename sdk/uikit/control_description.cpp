/*
 * Makes the kit's widgets readable and operable for assistive technology through Qt's
 * accessibility interfaces. A control registers a description made of a role and callbacks; it is
 * stored in a holder owned by the control and found again through a dynamic property. An installed
 * factory gives plain widgets and buttons an interface that looks up that description at each
 * question, so answers follow the control's present state. Controls announce value and state
 * changes themselves, and Qt's listeners then ask again. The first description also installs the
 * factory and the focus ring tracker, which needs a running application object.
 */
#include "lumora/uikit/control_description.h"

#include <QAbstractButton>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QVariant>
#include <QWidget>
#include <algorithm>

#include "focus_ring_tracker.h"

namespace lumora::sdk {

namespace {

constexpr const char* kDescriptionProperty = "lumora.controlDescription";

// Owns a control's description; a child of the control, so it goes with it.
class DescriptionHolder final : public QObject {
public:
    // Passing the control as the QObject parent ties the holder's lifetime to it; nobody else
    // deletes the holder.
    DescriptionHolder(QWidget& control, ControlDescription held)
        : QObject(&control), description(std::move(held)) {}
    ControlDescription description;
};

// Drops each ampersand and tidies white space, so "&Save" is read out as "Save".
QString withoutMnemonic(QString text) {
    text.remove(QChar('&'));
    return text.simplified();
}

// The interface of every widget Qt knows only as a plain widget or button: ours, most of which have no
// meta-object of their own. It reads the control's description on each question, since Qt asks for
// (and keeps) the interface already while the widget is being made, before any description exists.
class KitAccessible final : public QAccessibleWidget,
                            public QAccessibleValueInterface,
                            public QAccessibleTextInterface {
public:
    KitAccessible(QWidget* widget, bool isButton)
        : QAccessibleWidget(widget, isButton             ? QAccessible::Button
                                    : widget->isWindow() ? QAccessible::Window
                                                         : QAccessible::Client),
          isButton_(isButton) {}

    // The description's role wins unless it is NoRole; then the role given to the base class in
    // the constructor applies.
    QAccessible::Role role() const override {
        const ControlDescription* desc = description();
        return desc && desc->role != QAccessible::NoRole ? desc->role : QAccessibleWidget::role();
    }

    QString text(QAccessible::Text type) const override {
        const ControlDescription* desc = description();
        // Sources for the name are tried in turn and the first that is not empty wins: the
        // description, the accessible name set on the widget, the button's text, Qt's own answer
        // and last the tooltip. An icon button without text can thus be named by its tooltip.
        if (type == QAccessible::Name) {
            if (desc && desc->name) {
                if (QString name = desc->name(); !name.isEmpty()) return name;
            }
            if (!widget()->accessibleName().isEmpty()) return widget()->accessibleName();
            if (const auto* button = this->button()) {
                if (QString text = withoutMnemonic(button->text()); !text.isEmpty()) return text;
            }
            // A window's title, a label's buddy.
            if (QString name = QAccessibleWidget::text(type); !name.isEmpty()) return name;
            return widget()->toolTip();
        }
        if (type == QAccessible::Value && desc && desc->value) return desc->value();
        return QAccessibleWidget::text(type);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (const auto* button = this->button(); button && button->isDown()) s.pressed = true;
        const ControlDescription* desc = description();
        if (!desc) return s;
        // A missing callback and an empty answer both mean that the control cannot be checked. An
        // answer of false is different: it marks the control as checkable but not checked.
        // Expansion below works the same way.
        if (const auto checked = desc->checked ? desc->checked() : std::nullopt) {
            s.checkable = true;
            s.checked = *checked;
        }
        if (const auto expanded = desc->expanded ? desc->expanded() : std::nullopt) {
            s.expandable = true;
            s.expanded = *expanded;
            s.collapsed = !*expanded;
        }
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface && range())
            return static_cast<QAccessibleValueInterface*>(this);
        // A value that is no number (a dropdown's chosen entry) reaches assistive technology as the
        // control's text: that is what a screen reader reads out for a combo box.
        if (type == QAccessible::TextInterface && !range() && description() && description()->value) {
            // The cast to the exact base class matters: the result travels as a void pointer, and
            // with several bases each one may sit at a different address.
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    // The value as read-only text, without selection or cursor.
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override {
        const QString value = text(QAccessible::Value);
        // A negative or too large end means the end of the text, and the start is then held
        // between 0 and that end. For the value "Medium", offsets 2 and 4 give "di", and 0 and -1
        // give the whole word.
        if (endOffset < 0 || endOffset > value.size()) endOffset = static_cast<int>(value.size());
        startOffset = std::clamp(startOffset, 0, endOffset);
        return value.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(text(QAccessible::Value).size()); }
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        return QString();
    }

    // Without a range, these four return an invalid QVariant. The range is asked for afresh each
    // time, so the numbers are never older than the question.
    QVariant currentValue() const override { return range() ? QVariant(range()->current) : QVariant(); }
    QVariant minimumValue() const override { return range() ? QVariant(range()->minimum) : QVariant(); }
    QVariant maximumValue() const override { return range() ? QVariant(range()->maximum) : QVariant(); }
    QVariant minimumStepSize() const override { return range() ? QVariant(range()->step) : QVariant(); }
    void setCurrentValue(const QVariant& value) override {
        const ControlDescription* desc = description();
        // A change requested by assistive technology is dropped while the widget is disabled or
        // when the control gave no handler.
        if (desc && desc->setValue && widget()->isEnabled()) desc->setValue(value.toDouble());
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        // The button's main action goes first in the list: toggle for one that can be checked,
        // press otherwise.
        if (button()) names.prepend(state().checkable ? toggleAction() : pressAction());
        return names;
    }

    void doAction(const QString& name) override {
        auto* button = const_cast<QAbstractButton*>(this->button());
        if (button && (name == pressAction() || name == toggleAction())) {
            // Either action name leads to the same click, which runs the button's normal clicked
            // handling. On a disabled button the request ends here without effect.
            if (button->isEnabled()) button->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

    // The focus ring is the kit's drawing, not a part of the page.
    int childCount() const override { return static_cast<int>(children().size()); }
    QAccessibleInterface* child(int index) const override {
        const auto list = children();
        return index >= 0 && index < static_cast<int>(list.size())
                   ? QAccessible::queryAccessibleInterface(list[static_cast<std::size_t>(index)])
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto list = children();
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (child && child->object() == list[i]) return static_cast<int>(i);
        }
        return -1;
    }

private:
    const ControlDescription* description() const { return describedControl(*widget()); }
    const QAbstractButton* button() const {
        // The static cast holds because the factory passes true only when Qt asks under the class
        // name QAbstractButton.
        return isButton_ ? static_cast<const QAbstractButton*>(widget()) : nullptr;
    }
    std::optional<AccessibleRange> range() const {
        const ControlDescription* desc = description();
        return desc && desc->range ? desc->range() : std::nullopt;
    }
    std::vector<QWidget*> children() const {
        std::vector<QWidget*> list;
        for (QObject* object : widget()->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            // Child windows, such as dialogs owned by this widget, are left out because they are
            // top-level windows of their own.
            if (child && !child->isWindow() && !detail::isFocusRing(*child)) list.push_back(child);
        }
        return list;
    }

    bool isButton_;
};

// Asked with each class name of the object's meta-object chain, most derived first: "QWidget" and
// "QAbstractButton" reach it only for widgets whose classes have no meta-object of their own, ours.
QAccessibleInterface* kitAccessibleFactory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // A button is asked about under this name before QWidget, as the more derived class comes
    // first, so it gets the button interface.
    if (className == QLatin1String("QAbstractButton")) return new KitAccessible(widget, true);
    if (className == QLatin1String("QWidget")) return new KitAccessible(widget, false);
    return nullptr;
}

}  // namespace

void installControlSupport() {
    static bool installed = false;
    // Without an application object the call returns before the flag is set, so a later call can
    // still install everything. Once the flag is set, further calls do nothing.
    if (installed || !QCoreApplication::instance()) return;
    installed = true;
    // Factories installed later are asked first: this one comes after Qt's own, which the widget
    // application installs when it starts.
    QAccessible::installFactory(&kitAccessibleFactory);
    detail::installFocusRingTracker();
}

void describeControl(QWidget& control, ControlDescription description) {
    installControlSupport();
    // An absent property reads as zero and leads to a new holder. An existing holder is kept and
    // only its contents are replaced, so a control never collects several holders.
    if (auto* held =
            reinterpret_cast<DescriptionHolder*>(control.property(kDescriptionProperty).value<quintptr>())) {
        held->description = std::move(description);
        return;
    }
    auto* holder = new DescriptionHolder(control, std::move(description));
    // The address is stored as a quintptr and must be read back as the same type, as
    // describedControl does.
    control.setProperty(kDescriptionProperty, QVariant::fromValue(reinterpret_cast<quintptr>(holder)));
}

// Returns null for a control without a description. The pointer belongs to the control's holder
// and must not be kept beyond the control's life; a new description overwrites what it points to.
const ControlDescription* describedControl(const QWidget& control) {
    const QVariant held = control.property(kDescriptionProperty);
    if (!held.isValid()) return nullptr;
    return &reinterpret_cast<const DescriptionHolder*>(held.value<quintptr>())->description;
}

void controlValueChanged(QWidget& control) {
    // With no assistive technology listening, the callbacks are not run at all, so frequent
    // changes such as dragging a slider stay cheap.
    if (!QAccessible::isActive()) return;
    const ControlDescription* desc = describedControl(control);
    QVariant value;
    // A numeric range takes precedence over a textual value, as in interface_cast. With neither,
    // the event carries an empty value.
    if (const auto range = desc && desc->range ? desc->range() : std::nullopt) {
        value = range->current;
    } else if (desc && desc->value) {
        value = desc->value();
    }
    QAccessibleValueChangeEvent event(&control, value);
    QAccessible::updateAccessibility(&event);
}

void controlStateChanged(QWidget& control) {
    if (!QAccessible::isActive()) return;
    // The bits set here name which states may have changed, not their new values. A listener reads
    // those from state().
    QAccessible::State changed;
    changed.checked = true;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(&control, changed);
    QAccessible::updateAccessibility(&event);
}

AccessibleReading readAccessible(QWidget& widget) {
    AccessibleReading reading;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&widget);
    // A widget without an interface yields a default reading. The range is filled only if a value
    // interface is offered, which for the kit's own controls means that their description supplies
    // a range.
    if (!iface) return reading;
    reading.role = iface->role();
    reading.name = iface->text(QAccessible::Name);
    reading.value = iface->text(QAccessible::Value);
    reading.state = iface->state();
    if (QAccessibleValueInterface* value = iface->valueInterface()) {
        reading.range =
            AccessibleRange{value->currentValue().toDouble(), value->minimumValue().toDouble(),
                            value->maximumValue().toDouble(), value->minimumStepSize().toDouble()};
    }
    return reading;
}

// Roles without a name here fall back to their number, so a role with the value 30 reads "role
// 30".
QString accessibleRoleName(QAccessible::Role role) {
    switch (role) {
        case QAccessible::Button:
            return "push button";
        case QAccessible::CheckBox:
            return "check box";
        case QAccessible::RadioButton:
            return "radio button";
        case QAccessible::ComboBox:
            return "combo box";
        case QAccessible::Slider:
            return "slider";
        case QAccessible::EditableText:
            return "text";
        case QAccessible::StaticText:
            return "label";
        case QAccessible::PageTab:
            return "page tab";
        case QAccessible::ListItem:
            return "list item";
        case QAccessible::Client:
            return "filler";
        case QAccessible::Dialog:
            return "dialog";
        case QAccessible::Grouping:
            return "panel";
        case QAccessible::ScrollBar:
            return "scroll bar";
        default:
            break;
    }
    return QString("role %1").arg(static_cast<int>(role));
}

}  // namespace lumora::sdk
