#pragma once

#include <QLabel>
#include <QTextBrowser>
#include <functional>
#include <string>
#include <vector>

#include "model/help_pages.h"
#include "model/veyra_plugin.h"
#include "pages/settings_page_frame.h"

namespace lumora::veyra {

class TabButton;

// Opens a help link; true when it was handed on.
using OpenLink = std::function<bool(const std::string& address)>;

// One help entry: its title (not clickable), its description, a click on which opens the entry's
// link, with the pointing hand over it, and a divider.
class VeyraFaqItemView : public QWidget {
public:
    VeyraFaqItemView(sdk::ThemeEnvironment& theme, FaqItemModel model, OpenLink openLink,
                     QWidget* parent = nullptr);

    const FaqItemModel& model() const { return model_; }
    QLabel& titleLabel() const { return *title_; }
    QLabel& descriptionLabel() const { return *description_; }

private:
    FaqItemModel model_;
    QLabel* title_;
    QLabel* description_;
    sdk::Connection themeConnection_;
};

// The licence text: the packaged "EndUserLicenseAgreement.rtf" as HTML, loaded each time the view is
// shown; empty when it is missing or not rich text. It follows no links and runs no scripts.
class VeyraEndUserLicenseView : public QTextBrowser {
public:
    explicit VeyraEndUserLicenseView(sdk::BundlePtr ownBundle, QWidget* parent = nullptr);
    const std::string& htmlContent() const { return html_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    sdk::BundlePtr ownBundle_;
    std::string html_;
};

// The about page (feature 5): the frame, the "FAQ" tab and the three help entries.
class AboutVeyraDevice : public SettingsPageFrame {
public:
    AboutVeyraDevice(const PageContext& context, FaqAddresses addresses, OpenLink openLink,
                     QWidget* parent = nullptr);

    AboutVeyraDeviceTab currentTab() const { return currentTab_; }
    TabButton& tabButton() const { return *tab_; }
    const std::vector<VeyraFaqItemView*>& entries() const { return entries_; }

private:
    AboutVeyraDeviceTab currentTab_ = AboutVeyraDeviceTab::faq;
    TabButton* tab_;
    std::vector<VeyraFaqItemView*> entries_;
};

}  // namespace lumora::veyra
