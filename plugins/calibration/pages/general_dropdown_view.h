#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "general_dropdown_model.h"
#include "lumora/uikit/dropdown_view.h"

namespace lumora::calibration {

// A kit button that also tells `onHover` when the pointer enters (true) or leaves (false) it.
template <typename Button>
class HoverReported : public Button {
public:
    using Button::Button;
    std::function<void(bool)> onHover;

protected:
    void enterEvent(QEnterEvent* event) override {
        Button::enterEvent(event);
        if (onHover) {
            onHover(true);
        }
    }
    void leaveEvent(QEvent* event) override {
        Button::leaveEvent(event);
        if (onHover) {
            onHover(false);
        }
    }
};

// The dropdown's head: the kit's box and arrow, with the chosen option's icon before its title.
class DropdownIconHead : public HoverReported<sdk::DropdownHeadButton> {
public:
    DropdownIconHead(sdk::ThemeEnvironment& theme, sdk::DropdownMainButtonStyle style, QWidget* parent);
    void setContent(const QString& title, std::optional<sdk::ImageRef> icon);
    const QString& title() const { return title_; }
    bool hasIcon() const { return icon_.has_value(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    std::optional<sdk::ImageRef> icon_;
};

// One row of the open list: the kit's row look, with the option's icon before its title.
class DropdownIconRow : public HoverReported<sdk::DropdownRowButton> {
public:
    DropdownIconRow(sdk::ThemeEnvironment& theme, sdk::DropdownExpandButtonStyle style, const QString& title,
                    std::optional<sdk::ImageRef> icon, QWidget* parent);
    const QString& title() const { return title_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    std::optional<sdk::ImageRef> icon_;
};

// What the widget asks of its model, apart from the option type.
class GeneralDropdownSource {
public:
    virtual ~GeneralDropdownSource() = default;
    virtual const DropdownSetup& setup() const = 0;
    virtual bool isDropdownVisible() const = 0;
    virtual QString headText() const = 0;
    virtual std::optional<sdk::ImageRef> headIcon() const = 0;
    virtual DropdownListFrame listFrame() const = 0;
    virtual std::size_t rowCount() const = 0;
    virtual QString rowTitle(std::size_t row) const = 0;
    virtual std::optional<sdk::ImageRef> rowIcon(std::size_t row) const = 0;
    virtual bool rowIsSelected(std::size_t row) const = 0;
    virtual void tapHead() = 0;
    virtual void tapRow(std::size_t row) = 0;
    virtual void hoverHead(bool hovering) = 0;
    virtual void hoverRow(std::size_t row, bool hovering) = 0;
    virtual void optionsChanged() = 0;
};

template <typename Option>
class GeneralDropdownSourceFor final : public GeneralDropdownSource {
public:
    explicit GeneralDropdownSourceFor(GeneralDropdownModel<Option> model) : model_(std::move(model)) {}
    GeneralDropdownModel<Option>& model() { return model_; }

    const DropdownSetup& setup() const override { return model_.setup(); }
    bool isDropdownVisible() const override { return model_.isDropdownVisible(); }
    QString headText() const override { return QString::fromStdString(model_.headText()); }
    std::optional<sdk::ImageRef> headIcon() const override { return model_.headIcon(); }
    DropdownListFrame listFrame() const override { return model_.listFrame(); }
    std::size_t rowCount() const override { return model_.options().size(); }
    // A row's text goes through the text lookup, the head's is shown as it is.
    QString rowTitle(std::size_t row) const override;
    std::optional<sdk::ImageRef> rowIcon(std::size_t row) const override {
        return dropdownIcon(model_.options().at(row));
    }
    bool rowIsSelected(std::size_t row) const override { return model_.options().at(row).isSelected(); }
    void tapHead() override { model_.tapHead(); }
    void tapRow(std::size_t row) override { model_.tapRow(row); }
    void hoverHead(bool hovering) override { model_.hoverHead(hovering); }
    void hoverRow(std::size_t row, bool hovering) override { model_.hoverRow(row, hovering); }
    void optionsChanged() override { model_.optionsChanged(); }

private:
    GeneralDropdownModel<Option> model_;
};

QString dropdownRowText(const std::string& title);

template <typename Option>
QString GeneralDropdownSourceFor<Option>::rowTitle(std::size_t row) const {
    return dropdownRowText(std::string(model_.options().at(row).title()));
}

// The plug-in's dropdown: the head with the chosen option (or the placeholder) and, while the owner's
// open flag is true, the bordered, scrolling list 4 points below (or above) it. The list lies on the
// window, raised over the page, so it covers what is drawn there. sync() re-reads the owner's state;
// the owner calls it after each change. The head takes the kit's dropdown keys (DropdownHeadKeys). GUI
// thread.
class GeneralDropdownView : public QWidget {
public:
    GeneralDropdownView(sdk::ThemeEnvironment& theme, std::unique_ptr<GeneralDropdownSource> source,
                        sdk::BundlePtr bundle, QWidget* parent = nullptr);
    ~GeneralDropdownView() override;

    GeneralDropdownSource& source() { return *source_; }
    DropdownIconHead* head() const { return head_; }
    QWidget* list() const { return list_.widget(); }
    const std::vector<DropdownIconRow*>& rows() const { return rows_; }
    void sync();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openList();
    void closeList();
    void placeList();
    void refreshRows();
    // The open rows stand for the current options (the same count and titles).
    bool rowsShowOptions() const;
    sdk::DropdownMainButtonStyle headStyle() const;

    sdk::ThemeEnvironment& theme_;
    std::unique_ptr<GeneralDropdownSource> source_;
    sdk::BundlePtr bundle_;
    DropdownIconHead* head_;
    sdk::DropdownOpenList list_;
    std::vector<DropdownIconRow*> rows_;
    sdk::DropdownHeadKeys* keys_ = nullptr;
};

}  // namespace lumora::calibration
