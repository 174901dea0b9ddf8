// Playing the panel's run animations from the library's resources.
#include "panel/views/panel_animation.h"

#include <QFile>

CPanelAnimation::CPanelAnimation(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
}

// Members are destroyed before the QLabel base, so Close detaches the movie while both still
// exist.
CPanelAnimation::~CPanelAnimation()
{
    Close();
}

QString CPanelAnimation::ResourcePath(int id)
{
    return QStringLiteral(":/panel/animations/%1.gif").arg(id);
}

bool CPanelAnimation::Open(int id)
{
    // Closing first means a failed Open leaves an empty label with id 0, not the previous
    // animation.
    Close();
    const QString path = ResourcePath(id);
    if (!QFile::exists(path))
        return false;
    m_movie = std::make_unique<QMovie>(path);
    if (!m_movie->isValid()) {
        m_movie.reset();
        return false;
    }
    m_openId = id;
    setMovie(m_movie.get());
    m_movie->jumpToFrame(0);
    update();
    return true;
}

void CPanelAnimation::Close()
{
    Stop();
    if (m_movie) {
        // QLabel does not own the movie, so it is detached before the movie is deleted.
        setMovie(nullptr);
        m_movie.reset();
    }
    m_openId = 0;
    clear();
}

void CPanelAnimation::Play()
{
    if (!m_movie)
        return;
    // A replay during a run restarts at frame 0; without an open movie m_playing stays false.
    m_movie->stop();
    m_movie->jumpToFrame(0);
    m_movie->start();  // a GIF without its own loop count repeats without end
    m_playing = true;
}

void CPanelAnimation::Stop()
{
    if (m_movie)
        m_movie->stop();
    m_playing = false;
}
