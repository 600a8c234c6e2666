// Copying a drawing the way every turned drawing is made: the list written as drawing records (sized
// by a counting run first) and read back into a new list, against one memcpy of the same record
// bytes. Also reports the bytes a copy allocates against the bytes of the list's own primitives.
#include "bench/support/AllocationCounter.h"
#include "bench/support/BenchRun.h"
#include "core/QOverlayOptions.h"
#include "core/drawing/DrawingRecords.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace orv;

// Each pass of the loop in MixedDrawing appends exactly one primitive, so the list always holds
// 100000 primitives.
constexpr int kPrimitives = 100000;

// A board-like mix: mostly tracks (move-to, line-to), then flashes, arcs and a few of the rest.
DrawList MixedDrawing(uint64_t& ownBytes) {
    DrawList list;
    ownBytes = 0;
    for (int i = 0; i < kPrimitives; ++i) {
        // x cycles through -15000..14999 and y through -12000..11999. For example, i = 5000 gives
        // x = -10000 and y = 35000 % 24000 - 12000 = -1000. i * 7 stays below 700000, so it fits
        // in int.
        const auto x = static_cast<int32_t>(i % 30000 - 15000);
        const auto y = static_cast<int32_t>((i * 7) % 24000 - 12000);
        // i % 10 picks the kind: 0 to 3 give points (40% of the list), 4 to 8 give one kind each,
        // and 9 splits between thermal and ellipse.
        switch (i % 10) {
        case 0:
        case 1:
        case 2:
        case 3: {
            // Within cases 0 to 3, i % 10 of 0 and 2 is even and gives a move-to, while 1 and 3
            // give a line-to, so each group of ten has two of each.
            auto* p = list.Append<DrawPoint_t>(i % 2 == 0 ? draw_kind::kMoveTo : draw_kind::kLineTo);
            p->m_x = x;
            p->m_y = y;
            // ownBytes counts only the size of each primitive struct, with no list overhead. It is
            // the divisor of allocated_in_list_bytes.
            ownBytes += sizeof(DrawPoint_t);
            break;
        }
        case 4: {
            auto* c = list.Append<DrawSolidCircle_t>(draw_kind::kSolidCircle);
            c->m_x = x;
            c->m_y = y;
            c->m_paramCount = 2;
            c->m_diameter = 60;
            c->m_holeX = 30;
            ownBytes += sizeof(DrawSolidCircle_t);
            break;
        }
        case 5: {
            auto* r = list.Append<DrawSolidRectangle_t>(draw_kind::kSolidRectangle);
            r->m_x = x;
            r->m_y = y;
            r->m_flag = true;
            r->m_paramCount = 2;
            r->m_width = 40;
            r->m_height = 80;
            ownBytes += sizeof(DrawSolidRectangle_t);
            break;
        }
        case 6: {
            auto* a = list.Append<DrawArc_t>(draw_kind::kArc);
            a->m_x = x - 50;
            a->m_y = y - 50;
            a->m_x2 = x + 50;
            a->m_y2 = y + 50;
            a->m_startX = x + 50;
            a->m_startY = y;
            a->m_endX = x;
            a->m_endY = y + 50;
            ownBytes += sizeof(DrawArc_t);
            break;
        }
        case 7: {
            auto* o = list.Append<DrawSolidOval_t>(draw_kind::kSolidOval);
            o->m_x = x;
            o->m_y = y;
            o->m_paramCount = 2;
            o->m_width = 50;
            o->m_height = 30;
            ownBytes += sizeof(DrawSolidOval_t);
            break;
        }
        case 8: {
            auto* g = list.Append<DrawSolidPolygon_t>(draw_kind::kSolidPolygon);
            g->m_x = x;
            g->m_y = y;
            g->m_flag = true;
            g->m_filled = true;
            g->m_paramCount = 3;
            g->m_size = 70;
            g->m_vertexCount = 8;
            g->m_rotation = 45;
            ownBytes += sizeof(DrawSolidPolygon_t);
            break;
        }
        default: {
            // This branch is reached only when i % 10 == 9, so i % 20 alternates between 9 and 19:
            // i = 9 gives a thermal and i = 19 gives an ellipse, 5000 of each.
            if (i % 20 == 9) {
                auto* t = list.Append<DrawThermal_t>(draw_kind::kThermal);
                t->m_x = x;
                t->m_y = y;
                t->m_outerDiameter = 90;
                t->m_innerDiameter = 60;
                t->m_gapThickness = 10;
                ownBytes += sizeof(DrawThermal_t);
            } else {
                // The ellipse is stored as a DrawRect_t tagged kEllipse, with its box given by the
                // two corners.
                auto* b = list.Append<DrawRect_t>(draw_kind::kEllipse);
                b->m_x = x;
                b->m_y = y;
                b->m_x2 = x + 100;
                b->m_y2 = y + 60;
                ownBytes += sizeof(DrawRect_t);
            }
            break;
        }
        }
    }
    // ownBytes reaches the caller through the reference parameter, alongside the returned list.
    return list;
}

// The copy of a drawing: sizing run, buffer, records, list read back; the buffer is freed after.
DrawList CopyDrawing(const DrawBase_t* head) {
    // The counting pass over the same head gives the exact record size. The buffer and both the
    // writer's and reader's bounds all come from m_count, so both passes must walk the same list.
    QCharCounterDataWriter counter;
    WriteOverlayDrawingRecords(counter, head);
    auto buffer = std::make_unique<uint8_t[]>(counter.m_count);
    QCharArrayDataWriter writer(buffer.get(), counter.m_count);
    WriteOverlayDrawingRecords(writer, head);
    // LoadList builds the new list from the buffer. The unique_ptr frees the buffer only on
    // return, so the buffer is live during the load and counted in the caller's allocation
    // difference.
    QCharArrayDataReader reader(buffer.get(), counter.m_count);
    return QOverlayOptions::LoadList(reader);
}

void BM_CopyRecordBytes(benchmark::State& state) {
    uint64_t ownBytes = 0;
    const DrawList source = MixedDrawing(ownBytes);
    // The record bytes are built once, outside the timed loop, so each iteration times only the
    // memcpy.
    const std::vector<uint8_t> bytes = OverlayDrawingRecordsOf(source.Head());
    std::vector<uint8_t> target(bytes.size());
    for (auto _ : state) {
        std::memcpy(target.data(), bytes.data(), bytes.size());
        // DoNotOptimize and ClobberMemory keep the compiler from dropping the copy as unused.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.counters["record_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_CopyRecordBytes)->Unit(benchmark::kMicrosecond);

// The round trip includes deleting the copy, as every turned drawing is deleted again.
void BM_DrawingRoundTrip(benchmark::State& state) {
    uint64_t ownBytes = 0;
    const DrawList source = MixedDrawing(ownBytes);
    uint64_t allocated = 0;
    uint64_t copies = 0;
    for (auto _ : state) {
        // Only the allocations made between the two AllocatedBytes reads are counted, that is,
        // those of CopyDrawing.
        const uint64_t before = orv::bench::AllocatedBytes();
        DrawList copy = CopyDrawing(source.Head());
        allocated += orv::bench::AllocatedBytes() - before;
        ++copies;
        // copy is destroyed at the end of each iteration, so its deletion is timed but falls
        // outside the allocation difference.
        benchmark::DoNotOptimize(copy.Head());
    }
    state.counters["list_own_bytes"] = static_cast<double>(ownBytes);
    state.counters["allocated_per_copy"] = static_cast<double>(allocated) / static_cast<double>(copies);
    // This is the per-copy allocation divided by the primitives' own bytes. For example, 6.4 MB
    // allocated per copy against 3.2 MB of structs gives 2.0.
    state.counters["allocated_in_list_bytes"] =
        static_cast<double>(allocated) / static_cast<double>(copies) / static_cast<double>(ownBytes);
}
BENCHMARK(BM_DrawingRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Argument parsing and the benchmark run are left to RunBenchmarkMain.
    return orv::bench::RunBenchmarkMain(argc, argv);
}
