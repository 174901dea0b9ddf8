// Key numbers and mouse key flags of Qt input events as the grid's notifications carry them.
#include "panel/grid/ug_ctrl_wnd.h"
#include "widgets/virtual_keys.h"

unsigned UGVirtualKey(int qtKey)
{
    const std::optional<platform::Key> key = VirtualKeyOf(qtKey);
    return key ? unsigned(*key) : 0;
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
