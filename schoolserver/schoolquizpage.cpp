#include "schoolserver/schoolquizpage.h"

#include "schoolserver/schoolconf.h"

namespace kavolo::test {

const QString SchoolQuizPage::kPageName = QStringLiteral("quiz");

SchoolRoute SchoolQuizPage::route()
{
    static const QByteArray page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>quiz</title>"
        "<style>body{margin:0;background:#f4f7ff;color:#1d2a5c;font:16px sans-serif}"
        "h2{margin:24px;color:#3656d6}p{margin:8px 24px}"
        "pre{margin:12px 24px;padding:12px;background:#fff;border:1px solid #c9d4ff;border-radius:8px;"
        "white-space:pre-wrap;word-break:break-all}</style>"
        "<script src=\"/pages/school.js?page=quiz\"></script>"
        "</head><body><h2>课堂测验</h2><p>第 1 题：3/4 与 6/8 的大小关系是？</p>"
        "<p>A. 大于　B. 等于　C. 小于</p></body></html>";
    SchoolRoute route;
    route.method = "GET";
    // The Quiz value is used as the path directly, without QUrl parsing.
    route.path = SchoolConf::json(QStringLiteral("http://127.0.0.1")).value(QStringLiteral("Quiz")).toString();
    route.reply = SchoolReply::text(page, "text/html; charset=utf-8");
    return route;
}

} // namespace kavolo::test
