#pragma once

#include "qcefviewbrowserapp.h"

// The one delegate of the application; it keeps every default.
class QCefViewDefaultBrowserDelegate : public QCefViewBrowserApp::BrowserDelegate
{
};
