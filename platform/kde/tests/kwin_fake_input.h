#pragma once

// The pointer of a KWin of a test's own, played through KWin's fake-input Wayland protocol
// (org_kde_kwin_fake_input), as a user's hand would: absolute moves, the left button and the Meta key, each one
// handled by KWin before the call returns (a round trip). KWin offers the protocol only to a program
// whose desktop entry names it (X-KDE-Wayland-Interfaces): KWinTestSession::allowFakeInput() writes
// one for the test program.
#include <memory>
#include <string>

namespace lumora::testing {

class KWinFakeInput {
public:
    // Connects to the compositor's socket `socket` (in XDG_RUNTIME_DIR); null, with `why`, where KWin
    // does not offer the protocol to this program.
    static std::unique_ptr<KWinFakeInput> open(const std::string& socket, std::string* why);
    ~KWinFakeInput();
    KWinFakeInput(const KWinFakeInput&) = delete;
    KWinFakeInput& operator=(const KWinFakeInput&) = delete;

    // False once the connection broke.
    bool moveTo(double x, double y);
    bool button(bool pressed);
    // The Meta key, with which KWin moves the window under the pointer at a left press.
    bool metaKey(bool pressed);

    struct State;

private:
    explicit KWinFakeInput(std::unique_ptr<State> state);
    bool roundTrip();

    std::unique_ptr<State> state_;
};

}  // namespace lumora::testing
