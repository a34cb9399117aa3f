#include "pages/multi_screen_view.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace lumora::multimonitor {

namespace {

constexpr int kPageWidth = 1040;
constexpr int kPageHeight = 788;
constexpr int kModeWidth = 968;
constexpr int kModeHeight = 430;

QString text(const std::string& value) { return QString::fromStdString(value); }

QLabel* label(const std::string& value, int pixelSize, QWidget* parent) {
    auto* l = new QLabel(text(value), parent);
    QFont font = l->font();
    font.setPixelSize(pixelSize);
    l->setFont(font);
    return l;
}

}  // namespace

MultiScreenView::MultiScreenView(std::shared_ptr<MultiScreenController> controller, ThemeManager theme,
                                 sdk::BundlePtr bundle, AlertPresenter alert)
    : controller_(std::move(controller)),
      theme_(theme),
      bundle_(std::move(bundle)),
      model_(controller_, std::move(alert)) {
    setFixedSize(kPageWidth, kPageHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(36, 30, 36, 30);
    layout->addWidget(label("MultiScreen", 24, this));
    layout->addWidget(label("Select Mode", 16, this));

    auto* tabRow = new QHBoxLayout;
    const std::array<std::pair<MultiScreenMode, const char*>, 3> tabs{
        {{MultiScreenMode::multiFrame, "MultiFrame"},
         {MultiScreenMode::pippbp, "PIP/PBP"},
         {MultiScreenMode::kvm, "KVM"}}};
    for (const auto& [mode, name] : tabs) {
        auto* tab = new QPushButton(name, this);
        tab->setFixedSize(110, 104);
        tab->setObjectName(text(modeTabImage(theme_, mode, mode, false)));
        const MultiScreenMode tabMode = mode;
        connect(tab, &QPushButton::clicked, this, [this, tabMode] {
            model_.select(tabMode);
            refresh();
        });
        tabRow->addWidget(tab);
        tabs_.emplace_back(mode, tab);
    }
    tabRow->addStretch();
    layout->addLayout(tabRow);

    modes_ = new QStackedWidget(this);
    modes_->setFixedSize(kModeWidth, kModeHeight);

    // Window frames: the switch and the 4-column grid of 16 cells (13-15 empty).
    auto* frames = new QWidget(modes_);
    auto* framesLayout = new QVBoxLayout(frames);
    auto* framesSwitch = new QPushButton("Multi-Frame", frames);
    connect(framesSwitch, &QPushButton::clicked, this, [this] {
        model_.toggleMultiFrameEnable();
        refresh();
    });
    framesLayout->addWidget(framesSwitch);
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(20);
    for (int i = 0; i < 16; ++i) {
        auto* cell = new QPushButton(frames);
        cell->setFixedSize(221, 77);
        connect(cell, &QPushButton::clicked, this, [this, i] {
            model_.clickLayout(i);
            refresh();
        });
        grid->addWidget(cell, i / 4, i % 4);
    }
    framesLayout->addLayout(grid);
    modes_->addWidget(frames);

    // PIP/PBP: the switch and the 3 x 3 cards.
    auto* pip = new QWidget(modes_);
    auto* pipLayout = new QVBoxLayout(pip);
    auto* pipSwitch = new QPushButton("PIP/PBP", pip);
    connect(pipSwitch, &QPushButton::clicked, this, [this] {
        model_.togglePIPPBPEnable();
        refresh();
    });
    pipLayout->addWidget(pipSwitch);
    auto* cards = new QGridLayout;
    for (int i = 0; i < 9; ++i) {
        auto* card = new QPushButton(pip);
        card->setFixedSize(298, 94);
        connect(card, &QPushButton::clicked, this, [this, i] {
            model_.clickPIPPBPCard(i);
            refresh();
        });
        cards->addWidget(card, i / 3, i % 3);
    }
    pipLayout->addLayout(cards);
    modes_->addWidget(pip);

    // KVM: the switch, the hotkey text and the four keys.
    auto* kvm = new QWidget(modes_);
    auto* kvmLayout = new QVBoxLayout(kvm);
    auto* nimble = new QPushButton("Nimble KVM", kvm);
    connect(nimble, &QPushButton::clicked, this, [this] {
        model_.toggleNimbleKVM();
        refresh();
    });
    kvmLayout->addWidget(nimble);
    hotkeyText_ = label("", 16, kvm);
    kvmLayout->addWidget(hotkeyText_);
    auto* keys = new QHBoxLayout;
    const std::array<std::pair<KVMHotkey, const char*>, 4> keyTable{{{KVMHotkey::option, "option"},
                                                                     {KVMHotkey::command, "command"},
                                                                     {KVMHotkey::shift, "Shift"},
                                                                     {KVMHotkey::left, "Left"}}};
    for (const auto& [member, keyText] : keyTable) {
        auto* key = new QPushButton(keyText, kvm);
        key->setFixedSize(member == KVMHotkey::shift || member == KVMHotkey::left ? 100 : 45, 45);
        const KVMHotkey k = member;
        connect(key, &QPushButton::clicked, this, [this, k] {
            model_.clickHotkeyKey(k);
            refresh();
        });
        keys->addWidget(key);
    }
    kvmLayout->addLayout(keys);
    kvmLayout->addStretch();
    modes_->addWidget(kvm);
    layout->addWidget(modes_, 1, Qt::AlignCenter);

    apply_ = new QPushButton("Apply", this);
    apply_->setFixedSize(120, 36);
    connect(apply_, &QPushButton::clicked, this, [this] {
        model_.apply();
        refresh();
    });
    layout->addWidget(apply_, 0, Qt::AlignCenter);

    for (auto* flag :
         {&controller_->isPIPPBPSupported, &controller_->isKVMSupported, &controller_->isUserConfigChanged}) {
        connections_.push_back(flag->observe([this](const bool&) { refresh(); }));
    }
    refresh();
}

MultiScreenView::~MultiScreenView() = default;

void MultiScreenView::refresh() {
    const auto visible = model_.visibleTabs();
    for (const auto& [mode, tab] : tabs_) {
        tab->setVisible(std::find(visible.begin(), visible.end(), mode) != visible.end());
        tab->setObjectName(text(modeTabImage(theme_, mode, model_.selectedMode(), tab->underMouse())));
    }
    modes_->setCurrentIndex(static_cast<int>(model_.selectedMode()));
    hotkeyText_->setText(text(model_.hotkeyText()));
    apply_->setEnabled(model_.isApplyEnabled());
}

void MultiScreenView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_.pageShown();
    refresh();
}

void MultiScreenView::hideEvent(QHideEvent* event) {
    model_.pageHidden();
    QWidget::hideEvent(event);
}

}  // namespace lumora::multimonitor
