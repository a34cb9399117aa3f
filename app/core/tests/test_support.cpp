#include "test_support.h"

#include <QApplication>

namespace lumora::app::testing {

void ensureQtApplication() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "app_core_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives until the process ends, like the program's own
}

}  // namespace lumora::app::testing
