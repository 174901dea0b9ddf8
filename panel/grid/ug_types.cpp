// The built-in cell types besides the normal one.
#include "panel/grid/ug_types.h"

namespace {

UGTypeGuid GuidOf(const char (&name)[17])
{
    UGTypeGuid guid{};
    for (size_t i = 0; i < guid.size(); ++i)
        guid[i] = static_cast<unsigned char>(name[i]);
    return guid;
}

}  // namespace

CUGDropListType::CUGDropListType()
{
    m_canOverLap = 0;
}

const char* CUGDropListType::GetName()
{
    return "DropList";
}

const UGTypeGuid* CUGDropListType::GetTypeGuid()
{
    static const UGTypeGuid guid = GuidOf("DropList type...");
    return &guid;
}

CUGCheckBoxType::CUGCheckBoxType()
{
    m_canTextEdit = 0;
    m_canOverLap = 0;
}

const char* CUGCheckBoxType::GetName()
{
    return "CheckBox";
}

const UGTypeGuid* CUGCheckBoxType::GetTypeGuid()
{
    static const UGTypeGuid guid = GuidOf("CheckBox type...");
    return &guid;
}

CUGArrowType::CUGArrowType()
{
    m_canTextEdit = 0;
    m_canOverLap = 0;
}

const char* CUGArrowType::GetName()
{
    return "Side Arrows";
}

const UGTypeGuid* CUGArrowType::GetTypeGuid()
{
    static const UGTypeGuid guid = GuidOf("SideArrow type..");
    return &guid;
}
