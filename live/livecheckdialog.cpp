/*
 * Builds the device check window and manages its lifetime: construction, the close path,
 * destruction and the painted frame. The constructor fills any missing options with this machine's
 * real load, audio and volume services, and lays the designer form onto a child frame. It then
 * fills the audio and camera lists and only afterwards wires the index signal, so the filling does
 * not fire that handler. The load sampler's three signals are connected back to GUI-thread slots.
 * Both the buttons and a window-manager close pass through runCloseSteps, which runs once; the
 * destructor stops the sampler and the camera preview before freeing the form.
 */
#include "live/livecheckdialog.h"
#include "ui_livecheckdialog.h"

#include <QCloseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QThread>

#include <cmath>

#include "context/appresources.h"
#include "context/qthemepath.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "live/devcheckaudio.h"
#include "live/qtrtcvideorender.h"
#include "platform/rtc/trtccloud.h"
#include "platform/sysload/sysload.h"
#include "platform/volume/systemvolume.h"

// The pictures and the generated test sound live in this static library, so
// they are registered by hand (outside any namespace, as the macro needs).
static void initDeviceCheckResources()
{
    Q_INIT_RESOURCE(live);
    Q_INIT_RESOURCE(devchecksound);
}

namespace zorv {

LiveCheckDialog::LiveCheckDialog(const LiveCheckOptions &options)
    : FramelessWindow(nullptr), m_options(options), m_pcmBuffer(new QBuffer(this)), ui(new Ui::LiveCheckDialog)
{
    initDeviceCheckResources();
    initAppResources();
    // Only null options are replaced; anything a test injected is kept.
    if (!m_options.load)
        m_options.load = std::make_shared<SysLoad>();
    if (!m_options.audio)
        m_options.audio = DevCheckAudio::createSystemAudio();
    if (!m_options.volume)
        m_options.volume = SystemVolume::instance();

    // COM initialisation of the original platform has no counterpart here.
    m_testTimer = new DueTimer(this);

    m_rootFrame = new QFrame(this);
    m_rootFrame->move(0, 0);
    ui->setupUi(m_rootFrame);

    ui->closeBtn->setProperty("_close", true);
    connect(ui->closeBtn, &QPushButton::clicked, this, &LiveCheckDialog::handleClose);
    connect(ui->checkDone, &QPushButton::clicked, this, &LiveCheckDialog::handleClose);

    // The lists are filled before setupVolumes, because the microphone volume is read for the
    // combo's current text, and before the index-changed connection, so adding the first entry
    // does not start a microphone test.
    fillAudioLists();
    fillCameraList();
    setupVolumes();

    connect(ui->openMicrophone, &QPushButton::clicked, this, &LiveCheckDialog::handlePlayMicroSound);
    connect(ui->openSound, &QPushButton::clicked, this, &LiveCheckDialog::handlePlaySound);
    connect(ui->pushButton, &QPushButton::clicked, this, &LiveCheckDialog::retryAudio);
    connect(ui->cameraDevices, &QComboBox::currentTextChanged, this, &LiveCheckDialog::handleChangeCamera);
    // Connected by signature, as the slot's users expect.
    connect(ui->audioInputDevices, SIGNAL(currentIndexChanged(int)), this, SLOT(hanldeCurrentIndexChanged(int)));
    connect(m_testTimer, &DueTimer::timeout, this, &LiveCheckDialog::stopAudioTests);

    setupPreview();
    restoreCamera();

    if (!m_inputDevices.isEmpty())
        ServerContext::instance()->micName = ui->audioInputDevices->currentText();
    if (ui->audioInputDevices->count() == 0)
        setStatusPicture(ui->label_mc, false);
    // A missing device collection counts the same as one with no cameras.
    if (!m_cameraList || m_cameraList->getCount() == 0)
        setStatusPicture(ui->label_video, false);

    // The transparent background lets the rounded frame and shadow drawn in paintEvent show the
    // desktop at the corners.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);

    connect(this, &LiveCheckDialog::SigMemAndCpu, this, &LiveCheckDialog::handleMemAndCpu);
    connect(this, &LiveCheckDialog::SigNetStauts, this, &LiveCheckDialog::handleNetTest);
    connect(this, &LiveCheckDialog::SigQuitThread, this, &LiveCheckDialog::handelQuitThread);

    // The retry hint and button stay hidden until a microphone test finds no usable device.
    ui->label_7->hide();
    ui->label_8->hide();
    ui->pushButton->hide();

    setWindowTitle(QStringLiteral("Vantrel"));
}

LiveCheckDialog::~LiveCheckDialog()
{
    // Destroyed without a close: the sampler must not outlive the window.
    stopSampler();
    m_testTimer->stop();
    teardownPreview();
    delete ui;
    ui = nullptr;
    ZLOG << "进入检测的析构了。。。。。。。。。。。。。。。。。。";
}

void LiveCheckDialog::setStatusPicture(QLabel *label, bool normal)
{
    const QString name = normal ? QStringLiteral("normal") : QStringLiteral("abnormal");
    label->setPixmap(QPixmap(QThemePath::instance()->resourcePath(name, QStringLiteral("png"))));
}

void LiveCheckDialog::handleNetTest(int iNetStauts)
{
    // Status 0 marks both network pictures normal, and 1 or 2 marks them abnormal; any other value
    // leaves the display as it was.
    if (iNetStauts == 0) {
        setStatusPicture(ui->label_netRes, true);
        setStatusPicture(ui->label_netStauts, true);
        ui->label_3->setText(QStringLiteral("正常"));
    } else if (iNetStauts == 1 || iNetStauts == 2) {
        setStatusPicture(ui->label_netRes, false);
        setStatusPicture(ui->label_netStauts, false);
        ui->label_3->setText(QStringLiteral("异常"));
    }
}

void LiveCheckDialog::runCloseSteps()
{
    // handleClose reaches this point twice, once directly and once again through close() and
    // closeEvent; the flag makes the second call do nothing.
    if (m_closeStepsDone)
        return;
    m_closeStepsDone = true;
    storeCurrentCamera();
    if (!m_inputDevices.isEmpty())
        ServerContext::instance()->micName = ui->audioInputDevices->currentText();
    hide();
    stopSampler();
}

void LiveCheckDialog::handleClose()
{
    runCloseSteps();
    close();
}

void LiveCheckDialog::closeEvent(QCloseEvent *event)
{
    // A close by the window manager takes the same steps as the buttons.
    runCloseSteps();
    FramelessWindow::closeEvent(event);
}

void LiveCheckDialog::paintEvent(QPaintEvent * /*pe*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);

    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    // The gray body is inset 10 px; the outlines below ring it from an inset of 5 px outward.
    path.addRoundedRect(10, 10, width() - 20, height() - 20, 5, 5);
    painter.fillPath(path, QBrush(QColor(65, 65, 65, 255)));

    QColor shadow(45, 45, 45, 50);
    for (int i = 0; i < 5; ++i) {
        QPainterPath outline;
        outline.setFillRule(Qt::WindingFill);
        outline.addRoundedRect(5 - i, 5 - i, width() - 10 + 2 * i, height() - 10 + 2 * i, 5, 5);
        // Alpha fades outward: i = 0..4 gives 100, 50, 29, 13 and 0.
        shadow.setAlpha(static_cast<int>(100 - std::sqrt(i) * 50));
        painter.setPen(shadow);
        painter.drawPath(outline);
    }

    painter.setBrush(QBrush(Qt::white));
    painter.setPen(Qt::transparent);
    // A white rounded rectangle inset 5 px is drawn last, over the gray body.
    painter.drawRoundedRect(rect().adjusted(5, 5, -5, -5), 5, 5);
}

void LiveCheckDialog::resizeEvent(QResizeEvent * /*event*/)
{
    startSampler();
}

} // namespace zorv
