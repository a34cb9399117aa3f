#pragma once

#include <QWidget>
#include <string>

namespace lumora::veyra {

// A plain page with its title, for a feature whose page is not built yet.
QWidget* makePlaceholderPage(const std::string& title);

}  // namespace lumora::veyra
