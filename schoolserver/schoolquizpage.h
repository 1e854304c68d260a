#pragma once

#include "schoolserver/schoolroute.h"

#include <QString>

namespace kavolo::test {

// The stand-in quiz page of live questions at conf.json's Quiz path (any
// query). It is a stand-in school page named "quiz" (school.js): what
// recvLocalJson gets is shown on the page and recorded under
// /page-bridge/received?page=quiz, and the texts queued for "quiz" are sent
// as page commands ("get-question", "minTest", ...).
class SchoolQuizPage
{
public:
    static const QString kPageName;

    static SchoolRoute route();
};

} // namespace kavolo::test
