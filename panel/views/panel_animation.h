// The run animation of the panel: a picture that plays the frames of one of the panel's
// animations (continuous, block-by-block, manual and hand-wheel runs), or stands still on its
// first frame.
#pragma once

#include <QLabel>
#include <QMovie>
#include <memory>

class CPanelAnimation : public QLabel {
    Q_OBJECT

public:
    // Animation ids of the work modes.
    enum Id { kContinuous = 251, kBlock = 252, kManual = 253, kHandWheel = 257 };

    explicit CPanelAnimation(QWidget* parent = nullptr);
    ~CPanelAnimation() override;

    // Opens the animation of the id (shown on its first frame); false when the panel has none.
    bool Open(int id);
    void Close();
    // Plays from the first frame, repeating without end.
    void Play();
    void Stop();

    int OpenId() const { return m_openId; }
    bool IsOpen() const { return m_movie != nullptr; }
    bool IsPlaying() const { return m_playing; }
    int FrameCount() const { return m_movie ? m_movie->frameCount() : 0; }

    // Resource path of an animation id.
    static QString ResourcePath(int id);

private:
    std::unique_ptr<QMovie> m_movie;
    int m_openId = 0;
    bool m_playing = false;
};
