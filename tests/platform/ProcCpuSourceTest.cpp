#include "platform/linux/ProcCpuSource.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace velmo;
using platform::CpuTicks;

// Sixteen tasks blocked on a slow mount, only the reader running.
TEST(ProcCpuSource, TicksAndRunningTasksFromOneReadOfStat) {
    platform::ProcCpuSource stalled(
        platform::SysRoot{std::string(VELMO_FIXTURES) + "/cpu/stalled-mount"}, 4);
    const auto reading = stalled.read();
    EXPECT_EQ(reading.ticks, (CpuTicks{1843126, 2214, 402311 + 11052, 98216455 + 1873302}));
    EXPECT_EQ(reading.runningTasks, 1u);

    test::TempDir empty;
    EXPECT_EQ(platform::ProcCpuSource(platform::SysRoot{empty.path()}, 4).read(),
              platform::CpuReading{});

    // The reading thread runs while it reads, so the live count is never 0.
    platform::ProcCpuSource live(platform::SysRoot{});
    const auto now = live.read();
    EXPECT_TRUE(now.ticks);
    ASSERT_TRUE(now.runningTasks);
    EXPECT_GE(*now.runningTasks, 1u);
    EXPECT_GE(live.processorCount(), 1);
}

TEST(ProcCpuSource, OnlineProcessorsFromTheKernelsList) {
    // Two of eight configured processors switched off.
    test::TempDir root;
    platform::ProcCpuSource cpu(platform::SysRoot{root.path()}, 8);
    EXPECT_EQ(cpu.onlineProcessorCount(), 8) << "unreadable: as configured";
    root.write("sys/devices/system/cpu/online", "0-3,6-7\n");
    EXPECT_EQ(cpu.onlineProcessorCount(), 6);
    EXPECT_EQ(cpu.processorCount(), 8);

    platform::ProcCpuSource live(platform::SysRoot{});
    EXPECT_GE(live.onlineProcessorCount(), 1);
    EXPECT_LE(live.onlineProcessorCount(), live.processorCount());
}
