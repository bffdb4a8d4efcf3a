// Links against the installed library and checks one result.
#include <GeometryUtils.h>
#include <MathUtils.h>
#include <cstdio>

int main() {
    const std::int32_t up = ZuvUz::MathUtils::GetOutsideMax(2.1);
    if (up != 3) {
        std::printf("unexpected GetOutsideMax(2.1) = %d\n", up);
        return 1;
    }
    std::printf("consumer ok\n");
    return 0;
}
