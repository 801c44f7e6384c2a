// TComponent: the base of non-visual components, created without owner.
#pragma once

#include <cstdint>
#include <string>

namespace zki {

class TComponent {
public:
    TComponent() = default;
    virtual ~TComponent() = default;

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    intptr_t Tag() const { return tag_; }
    void SetTag(intptr_t tag) { tag_ = tag; }

private:
    std::string name_;
    intptr_t tag_ = 0;
};

}  // namespace zki
