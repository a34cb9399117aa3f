#include "lumora/uikit/dropdown_model.h"

#include <algorithm>

namespace lumora::sdk {

namespace {
constexpr double kListGap = 4;
}

DropdownModelBase::DropdownModelBase(double width, double height, std::string placeholder,
                                     Binding<bool> isDropdownVisible, bool multipleSelection,
                                     double rowNumber)
    : width_(width),
      height_(height),
      placeholder_(std::move(placeholder)),
      isDropdownVisible_(std::move(isDropdownVisible)),
      multipleSelection_(multipleSelection),
      rowNumber_(rowNumber) {}

bool DropdownModelBase::nextOpenFlag() {
    // Taking the bound flag first keeps the own flag from going stale when the owner changes the
    // open state itself; otherwise a closed list would need two taps to open again.
    isToggle_ = !isDropdownVisible_.get();
    return isToggle_;
}

void DropdownModelBase::tapHead() { isDropdownVisible_.set(nextOpenFlag()); }

DropdownListGeometry DropdownModelBase::listGeometry() const {
    const double count = static_cast<double>(optionCount());
    DropdownListGeometry g;
    g.visibleRows = rowNumber_ <= count ? std::max(0.0, rowNumber_) : count;
    g.width = width_;
    g.height = height_ * g.visibleRows;
    g.top = height_ + kListGap;
    g.contentHeight = height_ * count;
    return g;
}

}  // namespace lumora::sdk
