#pragma once

// What the kit's controls, and the pages' own hand-drawn ones, tell assistive technology: Qt knows our
// widgets only as plain widgets and buttons (most have no meta-object of their own), so a screen reader
// would hear a nameless "filler" or a button named by its value. A control describes itself once; every
// field is read when asked, so the description follows the control.

#include <QAccessible>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace lumora::sdk {

// A value on a scale: a slider's.
struct AccessibleRange {
    double current = 0;
    double minimum = 0;
    double maximum = 0;
    double step = 1;
};

struct ControlDescription {
    // NoRole keeps the widget's own (a push button, a plain panel).
    QAccessible::Role role = QAccessible::NoRole;
    // What the control is for: a slider row's title, a dropdown's label, what a tile chooses. Without
    // one, the widget's accessible name, then a button's text, then its tool tip.
    std::function<QString()> name;
    // What it shows: a dropdown's chosen entry, a slider's value as its row writes it.
    std::function<QString()> value;
    // A slider's scale; none for other controls.
    std::function<std::optional<AccessibleRange>()> range;
    // A switch's or a tile's on state; none for controls that are not toggled.
    std::function<std::optional<bool>()> checked;
    // A dropdown's list, open or closed; none for controls without one.
    std::function<std::optional<bool>()> expanded;
    // Sets the value when assistive technology asks to, as the keys would; none: read-only.
    std::function<void(double)> setValue;
};

// Installs, once, the kit's accessibility factory and its keyboard-focus tracking (the focus ring). Kit
// controls call it when they are made; a host may call it first. Needs the application object.
void installControlSupport();

// Describes `control` (replacing an earlier description).
void describeControl(QWidget& control, ControlDescription description);
// The description of `control`, or null.
const ControlDescription* describedControl(const QWidget& control);

// Tells assistive technology that what the control shows changed: its value, or its checked or open
// state. Nothing happens while no assistive technology listens.
void controlValueChanged(QWidget& control);
void controlStateChanged(QWidget& control);

// What assistive technology reads of a widget, for tests and the walk.
struct AccessibleReading {
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString value;
    std::optional<AccessibleRange> range;
    QAccessible::State state;
};
AccessibleReading readAccessible(QWidget& widget);
// A role as assistive technology names it ("slider", "combo box"), for reports.
QString accessibleRoleName(QAccessible::Role role);

}  // namespace lumora::sdk
