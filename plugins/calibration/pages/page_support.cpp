/*
 * Turns the pages' colour, font, text and image specs into Qt values, and shows dialogs over a
 * page on a dimming sheet. The lookups go through the kit. PageSheet holds at most one dialog in
 * dialog_: present() first runs dismiss(), then adopts, centres and shows the new dialog and
 * enters the focus layer. dismiss() leaves that layer, so it also has to accept a sheet with no
 * dialog.
 */
#include "page_support.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>

#include "lumora/uikit/focus_order.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/kit_resources.h"
#include "lumora/uikit/theme_table.h"

namespace lumora::calibration {

QColor pageColor(const ColorRef& color, const sdk::BundlePtr& bundle) {
    const sdk::Color named = sdk::namedColor(color.name, bundle);
    // The two opacities multiply: a named alpha of 0.5 at opacity 0.7 gives 0.35.
    return sdk::toQColor(named.withOpacity(named.alpha * color.opacity));
}

QFont pageFont(const FontSpec& spec) {
    QFont font = sdk::kitFont(spec.size);
    font.setWeight(spec.weight == FontSpec::Weight::light ? QFont::Light : QFont::Normal);
    return font;
}

QString pageText(std::string_view key) { return QString::fromStdString(sdk::kitText(std::string(key))); }

QImage bundleImage(const std::string& name, const sdk::BundlePtr& bundle) {
    return sdk::loadKitImage(sdk::ImageRef{name, bundle});
}

QLabel* pageLabel(const QString& text, const FontSpec& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(pageFont(font));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

void setPageEnabled(QWidget& content, bool enabled) {
    content.setEnabled(enabled);
    if (enabled) {
        // Qt deletes the installed effect here, so the next disabling makes a new one.
        content.setGraphicsEffect(nullptr);
    } else if (!content.graphicsEffect()) {
        auto* dim = new QGraphicsOpacityEffect(&content);
        dim->setOpacity(0.5);
        content.setGraphicsEffect(dim);
    }
}

PageSheet::PageSheet(QWidget* page) : QWidget(page) {
    sdk::setFocusLayer(*this);
    hide();
    if (page) {
        setGeometry(page->rect());
    }
}

void PageSheet::present(QWidget* dialog) {
    dismiss();
    dialog_ = dialog;
    // Reparenting hides a widget, hence the show() below. The dialog must not be the one dismiss()
    // has just queued for deletion.
    dialog_->setParent(this);
    if (parentWidget()) {
        setGeometry(parentWidget()->rect());
    }
    dialog_->move((width() - dialog_->width()) / 2, (height() - dialog_->height()) / 2);
    dialog_->show();
    show();
    raise();
    sdk::enterFocusLayer(*this);
}

void PageSheet::dismiss() {
    sdk::leaveFocusLayer(*this);
    if (dialog_) {
        // The dialog's own button may be what dismisses it: let its click return first.
        dialog_->hide();
        dialog_->deleteLater();
        // Cleared at once, so dialog() is null before the deferred deletion happens.
        dialog_ = nullptr;
    }
    hide();
}

void PageSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 90));
}

void PageSheet::resizeEvent(QResizeEvent*) {
    // Resizes also arrive while no dialog is up.
    if (dialog_) {
        dialog_->move((width() - dialog_->width()) / 2, (height() - dialog_->height()) / 2);
    }
}

}  // namespace lumora::calibration
