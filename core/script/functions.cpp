// The function registry and the built-in functions (degrees in and out, refusals as codes).
#include "core/script/functions.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "core/script/script_messages.h"

namespace {

// Implements the mathematical functions a script can call, and the registry that finds them by
// name. The functions work on plain doubles and refuse an argument by throwing an int32_t, which
// the evaluator catches around Call. The prototype classes sit between the two: Call takes the
// arguments off the evaluation stack and returns the function's result for the evaluator to push.
// CreateAll pairs names with functions when Library is first used. From then on lookups share the
// registry's lock, while a registration holds it alone.
constexpr double kPi = 3.141592653589793;
constexpr double kDegToRad = kPi / 180.0;
constexpr double kRadToDeg = 180.0 / kPi;
// Beyond this an angle in degrees has lost every fractional digit; the trigonometric functions refuse.
constexpr double kMaxAngle = 1e10;
// Divisors below this magnitude count as zero, as in the evaluator's division.
constexpr double kZeroDivisor = 1e-10;

[[noreturn]] void Refuse(int32_t code)
{
    throw code;
}

// Every built-in result must be a number: an infinity or NaN (overflow, a pole, a value outside
// the domain) is refused rather than handed on.
double Checked(double result)
{
    if (!std::isfinite(result))
        Refuse(kScriptOverflow);
    return result;
}

// The hyperbolic functions come through here too, so their argument is also in degrees: cosh(180)
// is the hyperbolic cosine of pi, about 11.59.
double GuardAngle(double degrees)
{
    // Written as a negated range test because NaN fails both comparisons and so is refused as
    // well.
    if (!(degrees <= kMaxAngle && degrees >= -kMaxAngle))
        Refuse(kScriptOverflow);
    return degrees * kDegToRad;
}

double FnInt(double x)
{
    const double t = std::trunc(x);
    // The range is tested before the cast, since converting an out-of-range double to int32_t is
    // undefined. Testing the truncated value lets 2147483647.9 through as 2147483647.
    if (!(t >= -2147483648.0 && t <= 2147483647.0))
        Refuse(kScriptOverflow);
    // The trip through int32_t also turns a negative zero, as from -0.5, into plain 0.
    return static_cast<double>(static_cast<int32_t>(t));
}
double FnAbs(double x)
{
    return std::fabs(x);
}
double FnAcos(double x)
{
    if (!(x >= -1.0 && x <= 1.0))
        Refuse(kScriptOverflow);
    return std::acos(x) * kRadToDeg;
}
double FnAsin(double x)
{
    if (!(x >= -1.0 && x <= 1.0))
        Refuse(kScriptOverflow);
    return std::asin(x) * kRadToDeg;
}
double FnAtan(double x)
{
    return Checked(std::atan(x) * kRadToDeg);
}
double FnAtan2(double y, double x)
{
    // The first script argument is y: atan2(1, 0) gives 90 and atan2(1, -1) gives 135.
    return Checked(std::atan2(y, x) * kRadToDeg);
}
double FnCos(double x)
{
    return Checked(std::cos(GuardAngle(x)));
}
double FnCosh(double x)
{
    return Checked(std::cosh(GuardAngle(x)));
}
double FnHypot(double x, double y)
{
    return Checked(std::hypot(x, y));
}
double FnSin(double x)
{
    return Checked(std::sin(GuardAngle(x)));
}
double FnSinh(double x)
{
    return Checked(std::sinh(GuardAngle(x)));
}
// The tangent has no value at odd multiples of 90 degrees; arguments within 0.01 degree of one are
// refused (0 and the multiples of 180 are fine).
double FnTan(double x)
{
    const double radians = GuardAngle(x);
    // Tested in degrees because the tangent of a rounded pi/2 is huge but finite, which Checked
    // would accept. For 270 the remainder is 90 and the difference 0, so it is refused; for 180
    // the remainder is 0 and the difference 90, so it passes.
    if (std::fabs(std::fmod(std::fabs(x), 180.0) - 90.0) < 0.01)
        Refuse(kScriptOverflow);
    return Checked(std::tan(radians));
}
double FnTanh(double x)
{
    return Checked(std::tanh(GuardAngle(x)));
}
double FnLog(double x)
{
    // Refuses zero, negatives and NaN; an infinite argument gets past this test and is stopped by
    // Checked.
    if (!(x > 0.0))
        Refuse(kScriptOverflow);
    return Checked(std::log(x));
}
double FnLog10(double x)
{
    if (!(x > 0.0))
        Refuse(kScriptOverflow);
    return Checked(std::log10(x));
}
double FnPow(double x, double y)
{
    // Checked covers the domain as well as overflow: pow(-8, 0.5) is NaN and pow(0, -1) infinite,
    // and both are refused.
    return Checked(std::pow(x, y));
}
// Every argument SqrtAccepts gives its plain square root.
double FnSqrt(double x)
{
    // A negative argument has its own code here, while NaN is not below zero and leaves through
    // Checked with kScriptOverflow.
    if (x < 0.0)
        Refuse(kScriptDivByZero);
    return Checked(std::sqrt(x));
}
double FnCeil(double x)
{
    return std::ceil(x);
}
double FnFloor(double x)
{
    return std::floor(x);
}
double FnFmod(double x, double y)
{
    // The negated test refuses a NaN divisor too. The remainder takes the sign of x, so fmod(-7,
    // 3) is -1.
    if (!(std::fabs(y) >= kZeroDivisor))
        Refuse(kScriptDivByZero);
    return Checked(std::fmod(x, y));
}
double FnPi()
{
    return kPi;
}
double FnGetTickCount()
{
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    // Keeps the low 32 bits, so the count returns to 0 after 4294967296 ms, about 49.7 days.
    return static_cast<double>(static_cast<uint32_t>(ms));
}

}  // namespace

double CFunctionPrototypeVOID::Call(CFixedStack&)
{
    return m_function();
}

double CFunctionPrototypeREAL::Call(CFixedStack& stack)
{
    double x = 0;
    // The result of Pop is not tested, because the evaluator compares the stack with
    // ArgumentCount() before it calls.
    stack.Pop(x);
    return m_function(x);
}

double CFunctionPrototypeREALREAL::Call(CFixedStack& stack)
{
    double second = 0;
    double first = 0;
    // The last argument is on top: for pow(2, 10) the first Pop yields 10 and the next 2.
    stack.Pop(second);
    stack.Pop(first);
    return m_function(first, second);
}

InlineFunction InlineFunctionOf(const CFunctionPrototype* prototype)
{
    const auto* real = dynamic_cast<const CFunctionPrototypeREAL*>(prototype);
    // Compares the function, not the name, so a host's own function registered as "sqrt" is still
    // called. A null prototype fails the cast and ends as kNone.
    if (real && real->GetFunction() == FnSqrt)
        return InlineFunction::kSqrt;
    if (real && real->GetFunction() == FnAbs)
        return InlineFunction::kAbs;
    return InlineFunction::kNone;
}

bool CFunctionRegistry::NoCaseLess::operator()(std::string_view a, std::string_view b) const
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        // Bit 5 cleared folds ASCII letters together.
        const unsigned char ca = static_cast<unsigned char>(a[i]) & 0xDF;
        const unsigned char cb = static_cast<unsigned char>(b[i]) & 0xDF;
        if (ca != cb)
            return ca < cb;
    }
    // With the common part equal the shorter name sorts first: "LOG" comes before "log10".
    return a.size() < b.size();
}

CFunctionRegistry& CFunctionRegistry::Library()
{
    // Initialising a local static makes other threads wait, so none sees the registry before
    // CreateAll has finished.
    static CFunctionRegistry* registry = [] {
        static CFunctionRegistry instance;
        CAutoCreateFunctionPrototypes::CreateAll(instance);
        return &instance;
    }();
    return *registry;
}

void CFunctionRegistry::Register(std::unique_ptr<CFunctionPrototype> prototype)
{
    if (!prototype)
        return;
    std::unique_lock lock(m_mutex);
    // Taken before the move, which leaves prototype null.
    CFunctionPrototype* raw = prototype.get();
    m_owned.push_back(std::move(prototype));
    auto it = m_byName.find(std::string_view(raw->Name()));
    // Erased first because emplace would keep the old entry; the key then also takes the new
    // name's spelling.
    if (it != m_byName.end())
        m_byName.erase(it);
    m_byName.emplace(raw->Name(), raw);
}

CFunctionPrototype* CFunctionRegistry::Find(std::string_view name) const
{
    std::shared_lock lock(m_mutex);
    auto it = m_byName.find(name);
    // The pointer outlives the lock because m_owned never drops a prototype.
    return it == m_byName.end() ? nullptr : it->second;
}

int CFunctionRegistry::Count() const
{
    std::shared_lock lock(m_mutex);
    // Counts names, so replaced prototypes still held in m_owned are left out.
    return static_cast<int>(m_byName.size());
}

void CAutoCreateFunctionPrototypes::CreateAll(CFunctionRegistry& registry)
{
    // Registered in this order; the names are the language's.
    auto one = [&](const char* name, CFunctionPrototypeREAL::Function f) {
        registry.Register(std::make_unique<CFunctionPrototypeREAL>(name, f));
    };
    auto two = [&](const char* name, CFunctionPrototypeREALREAL::Function f) {
        registry.Register(std::make_unique<CFunctionPrototypeREALREAL>(name, f));
    };
    auto none = [&](const char* name, CFunctionPrototypeVOID::Function f) {
        registry.Register(std::make_unique<CFunctionPrototypeVOID>(name, f));
    };
    one("Int", FnInt);
    one("abs", FnAbs);
    // Shares FnAbs with "abs", so InlineFunctionOf recognises both names.
    one("fabs", FnAbs);
    one("acos", FnAcos);
    one("asin", FnAsin);
    one("atan", FnAtan);
    two("atan2", FnAtan2);
    one("cos", FnCos);
    one("cosh", FnCosh);
    two("hypot", FnHypot);
    one("sin", FnSin);
    one("sinh", FnSinh);
    one("tan", FnTan);
    one("tanh", FnTanh);
    one("log", FnLog);
    one("log10", FnLog10);
    two("pow", FnPow);
    one("sqrt", FnSqrt);
    one("ceil", FnCeil);
    one("floor", FnFloor);
    two("fmod", FnFmod);
    none("pi", FnPi);
    none("GetTickCount", FnGetTickCount);
}
