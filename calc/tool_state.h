// The calculator's view of the 776-byte tool record that the worker fills (GetMachineState,
// QueryTool) and takes (ToolChange). The record belongs to the simulator's settings; the calculator
// keeps its bytes whole and reads or writes only the fields it uses, at their fixed offsets.
#pragma once

#include <cstdint>
#include <cstring>

#include "include/cmd_params.h"  // tool_record offsets

class ToolState {
public:
    ToolState() { Clear(); }

    void Clear() { std::memset(m_bytes, 0, sizeof m_bytes); }

    // The record as the worker's operations take it.
    SIMPLE_TOOL_TYPE* Record() { return reinterpret_cast<SIMPLE_TOOL_TYPE*>(m_bytes); }
    const SIMPLE_TOOL_TYPE* Record() const { return reinterpret_cast<const SIMPLE_TOOL_TYPE*>(m_bytes); }

    // Compensation radius, mm.
    double Radius() const { return Get<double>(tool_record::kRadius); }
    void SetRadius(double radius) { Set(tool_record::kRadius, radius); }
    // Tool kind, reported as P113.
    int32_t Kind() const { return Get<int32_t>(tool_record::kKind); }
    // Tool number T, counted from 1.
    int32_t Number() const { return Get<int32_t>(tool_record::kNumber); }
    void SetNumber(int32_t number) { Set(tool_record::kNumber, number); }
    // The tool's X and Z values (the first and third geometry doubles), mm.
    void SetXValue(double x) { Set(tool_record::kGeometry, x); }
    void SetZValue(double z) { Set(tool_record::kGeometry + 2 * sizeof(double), z); }
    double XValue() const { return Get<double>(tool_record::kGeometry); }
    double ZValue() const { return Get<double>(tool_record::kGeometry + 2 * sizeof(double)); }

private:
    template <class T>
    T Get(std::size_t offset) const
    {
        T value;
        std::memcpy(&value, m_bytes + offset, sizeof value);
        return value;
    }
    template <class T>
    void Set(std::size_t offset, T value)
    {
        std::memcpy(m_bytes + offset, &value, sizeof value);
    }

    alignas(8) unsigned char m_bytes[tool_record::kSize];
};
