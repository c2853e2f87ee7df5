/*
 * Runs four test classes in turn and adds up what qExec returns, so failures in one do not keep
 * the next from running. The exit code is 0 only when that sum is 0.
 */
#include <QTest>

#include "about_box_test.h"
#include "access_test.h"
#include "place_search_test.h"
#include "platform/qt/QtApplication.h"
#include "search_window_test.h"

// One application object for every window test, as in the program.
int main(int argc, char** argv) {
    platform::QtApplication app(argc, argv);
    app.SetTitle("Sorvinda");
    int failed = 0;
    SearchWindowTest window;
    failed += QTest::qExec(&window, argc, argv);
    AboutBoxTest about;
    failed += QTest::qExec(&about, argc, argv);
    AccessTest access;
    failed += QTest::qExec(&access, argc, argv);
    PlaceSearchTest placeSearch;
    failed += QTest::qExec(&placeSearch, argc, argv);
    return failed == 0 ? 0 : 1;
}
