// Built-in and host-registered functions of the control language: the prototypes the parser stores
// in CALL instructions, the registry that finds them by name without regard to case, and the 23
// functions every library starts with (angles in degrees).
#pragma once

#include <limits>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/foundation/fixed_stack.h"
#include "core/script/script_api.h"

// A function of the language. Call takes its arguments from the top of the evaluation stack and
// returns the result; a function that refuses its arguments throws an int32_t code
// (kScriptOverflow, kScriptDivByZero, or a host's own), which the evaluator reports as message 78.
class SCRIPT_API CFunctionPrototype {
public:
    explicit CFunctionPrototype(std::string name) : m_name(std::move(name)) {}
    virtual ~CFunctionPrototype() = default;
    CFunctionPrototype(const CFunctionPrototype&) = delete;
    CFunctionPrototype& operator=(const CFunctionPrototype&) = delete;

    // The caller guarantees ArgumentCount() values on the stack.
    virtual double Call(CFixedStack& stack) = 0;
    virtual int ArgumentCount() const = 0;
    const std::string& Name() const { return m_name; }

private:
    std::string m_name;
};

class SCRIPT_API CFunctionPrototypeVOID final : public CFunctionPrototype {
public:
    using Function = double (*)();
    CFunctionPrototypeVOID(std::string name, Function function)
        : CFunctionPrototype(std::move(name)), m_function(function)
    {}
    double Call(CFixedStack& stack) override;
    int ArgumentCount() const override { return 0; }
    // The plain function, for an evaluator that calls it without the stack.
    Function GetFunction() const { return m_function; }

private:
    Function m_function;
};

class SCRIPT_API CFunctionPrototypeREAL final : public CFunctionPrototype {
public:
    using Function = double (*)(double);
    CFunctionPrototypeREAL(std::string name, Function function)
        : CFunctionPrototype(std::move(name)), m_function(function)
    {}
    double Call(CFixedStack& stack) override;
    int ArgumentCount() const override { return 1; }
    // The plain function, for an evaluator that calls it without the stack.
    Function GetFunction() const { return m_function; }

private:
    Function m_function;
};

// Two arguments, passed in the written order: the value below the top is the first.
class SCRIPT_API CFunctionPrototypeREALREAL final : public CFunctionPrototype {
public:
    using Function = double (*)(double, double);
    CFunctionPrototypeREALREAL(std::string name, Function function)
        : CFunctionPrototype(std::move(name)), m_function(function)
    {}
    double Call(CFixedStack& stack) override;
    int ArgumentCount() const override { return 2; }
    // The plain function, for an evaluator that calls it without the stack.
    Function GetFunction() const { return m_function; }

private:
    Function m_function;
};

// Built-in functions an evaluator may compute in place of the call, with the same result, for the
// arguments they accept without a refusal (the rest still go through the call).
enum class InlineFunction { kNone, kSqrt, kAbs };
SCRIPT_LOCAL InlineFunction InlineFunctionOf(const CFunctionPrototype* prototype);
// The arguments sqrt takes without a refusal: finite, not below zero.
inline bool SqrtAccepts(double x)
{
    return x >= 0.0 && x <= std::numeric_limits<double>::max();
}

// Name to prototype, ignoring the case of ASCII letters; owns its prototypes. Lookups (at parse
// time) and registrations may come from different threads.
class SCRIPT_API CFunctionRegistry {
public:
    CFunctionRegistry() = default;
    CFunctionRegistry(const CFunctionRegistry&) = delete;
    CFunctionRegistry& operator=(const CFunctionRegistry&) = delete;

    // The library's registry, holding the built-in functions from its first use on.
    static CFunctionRegistry& Library();

    // Stores the prototype, replacing one of the same name (the replaced one stays alive until the
    // registry goes, as parsed instructions may still point to it).
    void Register(std::unique_ptr<CFunctionPrototype> prototype);
    CFunctionPrototype* Find(std::string_view name) const;
    int Count() const;

private:
    struct NoCaseLess {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };
    mutable std::shared_mutex m_mutex;
    std::map<std::string, CFunctionPrototype*, NoCaseLess> m_byName;
    std::vector<std::unique_ptr<CFunctionPrototype>> m_owned;
};

// Fills a registry with the built-in functions.
class SCRIPT_API CAutoCreateFunctionPrototypes {
public:
    static void CreateAll(CFunctionRegistry& registry);
};
