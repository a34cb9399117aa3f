#pragma once

#include <QPointer>
#include <QWidget>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "lumora/contract/bundle.h"
#include "lumora/uikit/dropdown_expand_button_style.h"
#include "lumora/uikit/dropdown_main_button_style.h"
#include "lumora/uikit/dropdown_model.h"
#include "lumora/uikit/themed_button.h"

class QKeyEvent;

namespace lumora::sdk {

class CustomScrollView;
class ThemeEnvironment;

// A kit button drawn by a style value of the dropdown, framed to the style's size. The caller builds a
// new style whenever what it shows changes (the open flag, the selection).
template <typename Style>
class DropdownStyledButton : public ThemedButton {
public:
    DropdownStyledButton(ThemeEnvironment& theme, Style style, const QString& label, QWidget* parent)
        : ThemedButton(theme, label, parent), style_(std::move(style)) {
        setFixedSize(static_cast<int>(std::lround(style_.width)),
                     static_cast<int>(std::lround(style_.height)));
    }
    void setStyle(Style style) {
        style_ = std::move(style);
        update();
    }
    const Style& style() const { return style_; }
    auto currentLook() const { return style_.look(configuration(), theme()); }

private:
    Style style_;
};

// The dropdown's head: the current choice and an arrow.
class DropdownHeadButton : public DropdownStyledButton<DropdownMainButtonStyle> {
public:
    using DropdownStyledButton::DropdownStyledButton;
    // Space kept clear between the label and the chevron.
    static constexpr double kArrowGap = 6;

    // The label as drawn: the text, ended with "…" where it would not fit before the chevron.
    QString shownText() const;
    // The width the label may take.
    double labelWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One row of the open list.
class DropdownRowButton : public DropdownStyledButton<DropdownExpandButtonStyle> {
public:
    using DropdownStyledButton::DropdownStyledButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The outline over an open dropdown list; lets the pointer through to the rows beneath.
class DropdownListOutline : public QWidget {
public:
    DropdownListOutline(ThemeEnvironment& theme, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeEnvironment& theme_;
};

// A dropdown's open list: the column of rows in a scroll view over the list's ground, and the outline
// above them. Qt clips children to their parent, so the list is a child of the dropdown's window, raised
// above the page, rather than of the dropdown; the dropdown becomes the event filter of its parents
// below the window, to place the list again when one of them moves. Owned by the dropdown; main thread.
class DropdownOpenList {
public:
    DropdownOpenList() = default;
    DropdownOpenList(const DropdownOpenList&) = delete;
    DropdownOpenList& operator=(const DropdownOpenList&) = delete;
    // A list still open goes with its dropdown.
    ~DropdownOpenList();

    // Builds the list of `width` x `height` points with the column `content` returns, `top` points
    // below the dropdown's top, and shows it. Where the window has no room for it there, it opens above
    // the dropdown, and where it has room on neither side, on the side with more room, cut to it: its
    // rows then scroll.
    void open(ThemeEnvironment& theme, QWidget& dropdown, double width, double height, double top,
              std::function<QWidget*()> content);
    void close();
    // The list's column: `count` rows from `makeRow` (given the row's index and the column as parent),
    // one below the other with no gaps.
    static QWidget* column(std::size_t count, const std::function<QWidget*(std::size_t, QWidget*)>& makeRow);
    // Keeps the list where open() put it beside the dropdown (`top` as given to open()).
    void place(QWidget& dropdown, double top);
    // Null while closed.
    QWidget* widget() const { return list_; }

    // Where a list goes in a window `hostHeight` points high, for a dropdown `headHeight` high whose top
    // is `headTop` from the window's top: its top relative to the dropdown's and its height.
    struct Fit {
        double top;
        double height;
    };
    static Fit fit(double headTop, double headHeight, double top, double height, double hostHeight);

private:
    QPointer<QWidget> list_;
    // The shown list's top relative to the dropdown's top, less the `top` it was asked for.
    double shift_ = 0;
};

// The keys of a dropdown's head, which keeps the focus while its list is open, as a desktop's combo box
// takes them: Space, Enter, Alt+Down and the arrows open the list, the arrows, Page Up, Page Down,
// Home and End move the highlighted row, Space and Enter pick it (or close the list when none is),
// and Escape, Alt+Up or Tab away close it without a pick. It also tells assistive technology that the
// head is a combo box named by the dropdown's accessible name (the row's title), its value the chosen
// entry, and gives the head the focus ring. Owned by the head; main thread only.
class DropdownHeadKeys : public QObject {
public:
    // What the keys do to the dropdown, as the pointer's taps do.
    struct Hooks {
        std::function<bool()> isOpen;
        std::function<void()> tapHead;  // opens a closed list, closes an open one
        std::function<std::size_t()> rowCount;
        std::function<bool(std::size_t)> rowIsSelected;
        std::function<void(std::size_t)> tapRow;
        std::function<std::vector<ThemedButton*>()> rows;  // the open list's rows, to highlight one
        std::function<double()> visibleRows;
        std::function<QString()> chosen;  // the chosen entry, as the head shows it
    };

    DropdownHeadKeys(ThemedButton& head, QWidget& dropdown, Hooks hooks, ThemeEnvironment& theme);

    // After the dropdown changed: keeps the highlight on the open rows and tells assistive technology
    // of a new choice or of the list opening or closing.
    void sync();
    std::optional<std::size_t> highlighted() const { return highlighted_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool keyPressed(const QKeyEvent& event);
    void highlight(std::optional<std::size_t> row);

    ThemedButton& head_;
    Hooks hooks_;
    std::optional<std::size_t> highlighted_;
    bool wasOpen_ = false;
    QString wasChosen_;
};

// The kit's dropdown over the owner's bindings: the head, and while the bound open flag is true, the
// list 4 points below it. The head takes the focus and the keys of DropdownHeadKeys. Main thread only.
class DropdownView : public QWidget {
public:
    template <BaseDropdownOption Option>
    DropdownView(ThemeEnvironment& theme, double width, double height, std::string placeholder,
                 Binding<std::vector<Option>> options, Binding<std::optional<Option>> selectedOption,
                 Binding<bool> isDropdownVisible, bool multipleSelection, BundlePtr bundle, double rowNumber,
                 bool isModelTitleOnly, QWidget* parent = nullptr)
        : DropdownView(theme,
                       std::make_unique<DropdownModel<Option>>(width, height, std::move(placeholder),
                                                               std::move(options), std::move(selectedOption),
                                                               std::move(isDropdownVisible),
                                                               multipleSelection, rowNumber),
                       std::move(bundle), isModelTitleOnly, parent) {}

    DropdownView(ThemeEnvironment& theme, std::unique_ptr<DropdownModelBase> model, BundlePtr bundle,
                 bool isModelTitleOnly, QWidget* parent = nullptr);
    ~DropdownView() override;

    DropdownModelBase& model() { return *model_; }
    DropdownHeadButton* head() const { return head_; }
    // The open list (null while closed) and its rows.
    QWidget* list() const { return list_.widget(); }
    const std::vector<DropdownRowButton*>& rows() const { return rows_; }
    // The row the keys have highlighted in the open list.
    std::optional<std::size_t> highlightedRow() const { return keys_->highlighted(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    // Keeps the open list under the head when a parent between the view and the window moves.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();
    void openList();
    void closeList();
    void placeList();
    void refreshRows();

    ThemeEnvironment& theme_;
    std::unique_ptr<DropdownModelBase> model_;
    BundlePtr bundle_;
    bool isModelTitleOnly_;
    DropdownHeadButton* head_;
    DropdownOpenList list_;
    std::vector<DropdownRowButton*> rows_;
    DropdownHeadKeys* keys_ = nullptr;
    std::vector<Connection> connections_;
};

}  // namespace lumora::sdk
