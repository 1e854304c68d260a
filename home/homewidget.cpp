#include "homewidget.h"

#include "logging.h"
#include "servercontext.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zorv {

HomeWidget::HomeWidget(QWidget *parent)
    : QWidget(parent)
{
    ServerContext *context = ServerContext::instance();
    context->m_screenState = ScreenNormal;
    setWindowTitle(QStringLiteral("kavolo"));
    auto layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("我的课程"), this));
    resize(1280, 800);
}

HomeWidget::~HomeWidget() = default;

void HomeWidget::handleDeletePlayer()
{
    if (!m_lessonWindow)
        return;
    ZLOG << "lesson window lock:" << m_lessonLock;
    if (m_lessonLock == 1) {
        ServerContext::instance()->m_screenState = ScreenNormal;
        ServerContext::showTaskBar();
        m_lessonLock = 0;
    }
    delete m_lessonWindow.data();
}

void HomeWidget::handleSystemSetting(const QString &downloadDir)
{
    ServerContext *context = ServerContext::instance();
    context->m_confJson.insert(QStringLiteral("DownloadDir"), downloadDir);
    context->saveConfJson();
}

} // namespace zorv
