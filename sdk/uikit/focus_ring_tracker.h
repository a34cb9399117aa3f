#pragma once

class QWidget;

namespace lumora::sdk::detail {

// Starts following the application's keyboard focus and pointer presses, once (installControlSupport).
void installFocusRingTracker();
// Whether `widget` is the kit's ring itself, which is no part of a page.
bool isFocusRing(const QWidget& widget);

}  // namespace lumora::sdk::detail
