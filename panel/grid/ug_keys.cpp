// Key numbers and mouse key flags of Qt input events as the grid's notifications carry them.
#include <QMap>

#include "panel/grid/ug_ctrl_wnd.h"
#include "platform/keystate.h"

unsigned UGVirtualKey(int qtKey)
{
    using platform::Key;
    static const QMap<int, Key> keys{
        {Qt::Key_Backspace, Key::Back},    {Qt::Key_Tab, Key::Tab},       {Qt::Key_Backtab, Key::Tab},
        {Qt::Key_Return, Key::Return},     {Qt::Key_Enter, Key::Return},  {Qt::Key_Shift, Key::Shift},
        {Qt::Key_Control, Key::Control},   {Qt::Key_Alt, Key::Menu},      {Qt::Key_Pause, Key::Pause},
        {Qt::Key_Escape, Key::Escape},     {Qt::Key_Space, Key::Space},   {Qt::Key_PageUp, Key::PageUp},
        {Qt::Key_PageDown, Key::PageDown}, {Qt::Key_End, Key::End},       {Qt::Key_Home, Key::Home},
        {Qt::Key_Left, Key::Left},         {Qt::Key_Up, Key::Up},         {Qt::Key_Right, Key::Right},
        {Qt::Key_Down, Key::Down},         {Qt::Key_Insert, Key::Insert}, {Qt::Key_Delete, Key::Delete},
    };
    if (auto it = keys.constFind(qtKey); it != keys.constEnd())
        return unsigned(*it);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return unsigned(Key::F1) + unsigned(qtKey - Qt::Key_F1);
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return unsigned(qtKey);
    return 0;
}

unsigned UGKeyFlags(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    unsigned flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= UG_MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        flags |= UG_MK_CONTROL;
    if (buttons & Qt::LeftButton)
        flags |= UG_MK_LBUTTON;
    if (buttons & Qt::RightButton)
        flags |= UG_MK_RBUTTON;
    return flags;
}
