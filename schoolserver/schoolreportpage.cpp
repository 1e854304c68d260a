/*
 * Serves the learning-report page: a fixed HTML page that loads school.js with page=report, the
 * same name as kPageName.
 */
#include "schoolserver/schoolreportpage.h"

#include "schoolserver/schoolconf.h"

namespace kavolo::test {

const QString SchoolReportPage::kPageName = QStringLiteral("report");

SchoolRoute SchoolReportPage::route()
{
    // The page bytes are built once and shared by every route() call.
    static const QByteArray page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>report</title>"
        "<style>body{margin:0;background:#fff8ef;color:#4a2f12;font:16px sans-serif}"
        "h2{margin:24px;color:#e07a12}p{margin:8px 24px}"
        "table{margin:12px 24px;border-collapse:collapse}td{border:1px solid #f0c999;padding:6px 14px}</style>"
        "<script src=\"/pages/school.js?page=report\"></script>"
        "</head><body><h2>学习报告</h2><p>本节课：分数的大小比较</p>"
        "<table><tr><td>出勤</td><td>45 分钟</td></tr><tr><td>答题正确率</td><td>80%</td></tr>"
        "<tr><td>获得积分</td><td>12</td></tr></table></body></html>";
    SchoolRoute route;
    route.method = "GET";
    // prefix lets a lesson id that follows the lessonReport path still match, and method restricts
    // the route to GET.
    route.path = SchoolConf::json(QStringLiteral("http://127.0.0.1")).value(QStringLiteral("lessonReport")).toString();
    route.prefix = true;
    route.reply = SchoolReply::text(page, "text/html; charset=utf-8");
    return route;
}

} // namespace kavolo::test
