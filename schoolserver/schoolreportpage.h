#pragma once

#include "schoolserver/schoolroute.h"

#include <QString>

namespace kavolo::test {

// The stand-in learning-report page below conf.json's lessonReport path (the
// lesson id follows the path, any query). It is a stand-in school page named
// "report" (school.js): what it receives is recorded under
// /page-bridge/received?page=report.
class SchoolReportPage
{
public:
    static const QString kPageName;

    static SchoolRoute route();
};

} // namespace kavolo::test
