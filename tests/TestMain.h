#pragma once

#include <QByteArray>
#include <QTest>

// A test program's main with a second class of functions that only another run asks for by name
// (a desk a case starts as a program of its own, a benchmark's figures): a plain run leaves them
// out, so they never show as skipped checks.
template <class Tests, class OnRequest> int execTestsOrRequested(int argc, char* argv[]) {
    const bool requested = argc > 1 && OnRequest::staticMetaObject.indexOfSlot(
                                           QByteArray(argv[1]).append("()").constData()) >= 0;
    if (requested) {
        OnRequest functions;
        return QTest::qExec(&functions, argc, argv);
    }
    Tests tests;
    return QTest::qExec(&tests, argc, argv);
}

// QTEST_MAIN's application, then execTestsOrRequested.
#define QTEST_MAIN_WITH_REQUESTED(Tests, OnRequest)                                                          \
    int main(int argc, char* argv[]) {                                                                       \
        QTEST_MAIN_SETUP()                                                                                   \
        return execTestsOrRequested<Tests, OnRequest>(argc, argv);                                           \
    }
