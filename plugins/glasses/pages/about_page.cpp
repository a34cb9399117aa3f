/*
 * Builds the about page and the licence view out of Qt widgets. The page turns the built-in help
 * items into a fixed-height list of entries, and a click or key press on an entry's description
 * passes that entry's address to the link callback. The licence view stands apart from the page
 * and reads its text from the bundle when it is shown. Colours follow the theme through
 * connections the widgets keep as members.
 */
#include "pages/about_page.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/theme_environment.h"
#include "model/rtf_to_html.h"
#include "pages/tab_button.h"

namespace lumora::veyra {
namespace {

// A text that runs an action on each click, and on Space or Enter while it has the focus.
class ClickableLabel : public QLabel {
public:
    ClickableLabel(const QString& text, std::function<void()> onClick, QWidget* parent)
        : QLabel(text, parent), onClick_(std::move(onClick)) {
        setCursor(Qt::PointingHandCursor);
        // A plain label takes no focus; without this policy the key handler below could not be
        // reached by Tab or by a click.
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        // With no action set, the key falls through to QLabel like any other.
        if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && onClick_) {
            onClick_();
            return;
        }
        QLabel::keyPressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Acting on release lets the user cancel a click by dragging off the label before letting
        // go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick_) {
            onClick_();
        }
    }

private:
    std::function<void()> onClick_;
};

class Divider : public QWidget {
public:
    Divider(sdk::ThemeEnvironment& theme, QWidget* parent) : QWidget(parent), theme_(theme) {
        setFixedSize(SettingsPageFrame::kContentWidth, 1);
        // The colour is looked up in paintEvent, so a theme change needs no more than a repaint.
        connection_ = theme_.observe([this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), sdk::toQColor(theme_.themedColor(sdk::ColorAsset::pageSectionDivider)));
    }

private:
    sdk::ThemeEnvironment& theme_;
    sdk::Connection connection_;
};

}  // namespace

VeyraFaqItemView::VeyraFaqItemView(sdk::ThemeEnvironment& theme, FaqItemModel model, OpenLink openLink,
                                   QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    setFixedWidth(SettingsPageFrame::kContentWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    title_ = new QLabel(QString::fromStdString(model_.title), this);
    title_->setFont(sdk::kitFont(16));
    // The address is copied from model_, because the model parameter was already moved from in the
    // initializer list. The label keeps its own copy and does not depend on the view's members.
    description_ = new ClickableLabel(
        QString::fromStdString(model_.description),
        [openLink = std::move(openLink), address = model_.urlString] {
            if (openLink) {
                openLink(address);
            }
        },
        this);
    description_->setFont(sdk::kitFont(14));
    column->addWidget(title_);
    column->addWidget(description_);
    column->addWidget(new Divider(theme, this));
    // The callback holds the theme by reference, so the theme must outlive this view.
    themeConnection_ = followTheme(theme, [this, &theme] {
        setTextColor(*title_, sdk::toQColor(theme.themedColor(sdk::ColorAsset::textPrimaryColor)));
        setSecondaryTextColor(*description_, theme, pageBackgroundColor(settingsLook(theme)));
    });
}

VeyraEndUserLicenseView::VeyraEndUserLicenseView(sdk::BundlePtr ownBundle, QWidget* parent)
    : QTextBrowser(parent), ownBundle_(std::move(ownBundle)) {
    setFixedSize(SettingsPageFrame::kContentWidth, 568);
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

void VeyraEndUserLicenseView::showEvent(QShowEvent* event) {
    QTextBrowser::showEvent(event);
    // A null bundle and a missing resource take the same path: licenceHtml gets an empty optional.
    // The work is repeated on each show event, including those the window system sends. html_
    // keeps the exact string, since the browser's own toHtml would return a document Qt has
    // rewritten.
    const auto file =
        ownBundle_ ? ownBundle_->pathForResource("EndUserLicenseAgreement", "rtf") : std::nullopt;
    html_ = licenceHtml(file);
    setHtml(QString::fromStdString(html_));
}

AboutVeyraDevice::AboutVeyraDevice(const PageContext& context, FaqAddresses addresses, OpenLink openLink,
                                   QWidget* parent)
    : SettingsPageFrame(*context.themeProvider, nullptr, "About Veyra Device", "Subtitle", parent, 14) {
    auto* strip = new TabStrip(theme(), TabButton::kHeight + 1, this);
    tab_ = strip->addTab(QString::fromUtf8(rawValue(AboutVeyraDeviceTab::faq)));
    tab_->setChecked(true);
    // A click can flip a checkable button off, so the page's single tab is checked again here and
    // stays selected.
    QObject::connect(tab_, &QAbstractButton::clicked, this, [this] {
        currentTab_ = AboutVeyraDeviceTab::faq;
        tab_->setChecked(true);
    });
    column().addWidget(strip, 0, Qt::AlignLeft);
    column().addSpacing(36);
    auto* list = new QWidget(this);
    list->setFixedSize(kContentWidth, 568);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    for (auto& item : builtInFaqItems(addresses)) {
        // openLink is copied for each entry because the next round needs it again, while the item
        // is moved. The widgets belong to list as their Qt parent; entries_ only points at them.
        auto* entry = new VeyraFaqItemView(theme(), std::move(item), openLink, list);
        entries_.push_back(entry);
        rows->addWidget(entry);
    }
    // Takes up the height left in the fixed 568, so the entries stay packed at the top instead of
    // spreading out.
    rows->addStretch(1);
    column().addWidget(list, 0, Qt::AlignLeft);
}

}  // namespace lumora::veyra
