// The cell types every grid control registers at creation besides the normal one (drop list, check
// box, side arrows), and the ellipsis type that owners register themselves.
#pragma once

#include "panel/grid/ug_cell_type.h"

class CUGDropListType : public CUGCellType {
public:
    CUGDropListType();
    const char* GetName() override;
    const UGTypeGuid* GetTypeGuid() override;
};

class CUGCheckBoxType : public CUGCellType {
public:
    CUGCheckBoxType();
    const char* GetName() override;
    const UGTypeGuid* GetTypeGuid() override;
};

class CUGArrowType : public CUGCellType {
public:
    CUGArrowType();
    const char* GetName() override;
    const UGTypeGuid* GetTypeGuid() override;
};
