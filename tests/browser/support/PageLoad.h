#pragma once

#include <QString>

class QWebEnginePage;

// Loading a page in the browser tests.

// Loads an address into the page and waits for the load to end; false when
// the load failed or did not end.
bool loadPage(QWebEnginePage& page, const QString& url);
