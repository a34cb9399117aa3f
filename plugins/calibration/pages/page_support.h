#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>
#include <string>
#include <string_view>

#include "lumora/contract/bundle.h"
#include "theme_manager.h"

class QLabel;

namespace lumora::calibration {

// The margins of both pages' content inside the plug-in's area.
inline constexpr int kPageHorizontalInset = 36;
inline constexpr int kPageVerticalInset = 30;

// What the plug-in's pages share at the Qt boundary: named colours of the bundle at their opacity,
// the page fonts, texts by key and images by name.
QColor pageColor(const ColorRef& color, const sdk::BundlePtr& bundle);
QFont pageFont(const FontSpec& spec);
// The main bundle's text of a key; the key itself when untranslated.
QString pageText(std::string_view key);
// A null image when the bundle has no such image.
QImage bundleImage(const std::string& name, const sdk::BundlePtr& bundle);
// A text stretched to the full width, aligned to the leading edge.
QLabel* pageLabel(const QString& text, const FontSpec& font, const QColor& color, QWidget* parent);

// Enables the page's content, or disables it and dims it as disabled controls are dimmed.
void setPageEnabled(QWidget& content, bool enabled);

// A modal sheet over a page: dims the page and centres one dialog on it, and holds the keyboard while
// it shows (a focus layer). The page owns the sheet; the dialog is replaced by each present() and
// deleted by dismiss().
class PageSheet : public QWidget {
public:
    explicit PageSheet(QWidget* page);

    void present(QWidget* dialog);
    void dismiss();
    QWidget* dialog() const { return dialog_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* dialog_ = nullptr;
};

}  // namespace lumora::calibration
