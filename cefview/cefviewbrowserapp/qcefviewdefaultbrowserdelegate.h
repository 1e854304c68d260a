#pragma once

#include "cefview/cefviewbrowserapp/qcefviewbrowserapp.h"

// The one delegate of the application; it keeps every default.
class QCefViewDefaultBrowserDelegate : public QCefViewBrowserApp::BrowserDelegate
{
};
