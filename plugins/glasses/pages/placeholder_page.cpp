/*
 * Builds a page with nothing but a centred title; it has no parent, so the caller must take
 * ownership of it.
 */
#include "pages/placeholder_page.h"

#include <QLabel>
#include <QVBoxLayout>

namespace lumora::veyra {

QWidget* makePlaceholderPage(const std::string& title) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(QString::fromStdString(title), page);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return page;
}

}  // namespace lumora::veyra
