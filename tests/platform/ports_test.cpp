/*
 * Drives a PortBus with single reads and writes and checks two things it keeps: the list of ports
 * that nothing answered, and the mappings that tie port ranges to a device. Each case starts from
 * a fresh bus, since the list builds up over the bus's life. The last test ties a mapping's end to
 * its owner's destruction.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/ports.h"

using namespace melovra::platform;

namespace {

// Answers with the low byte of the port, so a read shows which address reached the device: 0x225
// gives 0x25.
struct Echo : PortDevice {
    uint8_t read(uint16_t port) override { return static_cast<uint8_t>(port); }
    void write(uint16_t, uint8_t) override {}
};

}  // namespace

TEST(PortBus, NotesEachUnansweredPortOnceAndNoneIgnoredOnPurpose) {
    struct Access {
        uint16_t port;
        bool write;
    };
    struct Case {
        const char* name;
        std::vector<Access> accesses;
        std::vector<uint16_t> noted;
    };
    const Case cases[] = {
        {"a read of an empty slot", {{0x300, false}}, {0x300}},
        {"a write to an empty slot", {{0x301, true}}, {0x301}},
        {"the same port read and written again", {{0x302, false}, {0x302, true}, {0x302, false}}, {0x302}},
        {"two ports in the order first touched", {{0x305, false}, {0x303, true}, {0x305, true}}, {0x305, 0x303}},
        {"a port a device answers", {{0x388, false}, {0x388, true}}, {}},
        {"a candidate card base the detection probes", {{0x216, true}, {0x21E, false}, {0x26E, false}}, {}},
        {"just past the candidates", {{0x270, false}}, {0x270}},
    };
    for (const Case& c : cases) {
        PortBus bus;
        Echo device;
        bus.map(0x388, 0x389, &device);
        for (const Access& a : c.accesses) {
            if (a.write) {
                bus.write(a.port, 0);
            } else {
                bus.read(a.port);
            }
        }
        EXPECT_EQ(bus.unanswered_ports(), c.noted) << c.name;
    }
}

TEST(PortBus, EveryIgnoredRangeSaysWhy) {
    for (const IgnoredPorts& i : ignored_ports()) {
        EXPECT_LE(i.first, i.last);
        EXPECT_FALSE(i.reason.empty()) << std::hex << i.first;
    }
}

TEST(PortBus, AMappingAnswersUntilItsOwnerGoes) {
    PortBus bus;
    Echo device;
    // Declared after the bus and the device, so mappings still held when the test ends go before
    // what they refer to. The optional lets the test end them earlier, while the bus can still be
    // read.
    std::optional<std::vector<PortBus::Mapping>> owner(std::in_place);
    owner->emplace_back(bus, 0x224, 0x225, device);
    owner->emplace_back(bus, 0x22A, 0x22A, device);  // moved when the vector grows: still one mapping
    EXPECT_EQ(bus.read(0x225), 0x25);
    EXPECT_EQ(bus.read(0x22A), 0x2A);
    owner.reset();
    EXPECT_EQ(bus.read(0x225), PortBus::unanswered);
    EXPECT_EQ(bus.read(0x22A), PortBus::unanswered);
}
