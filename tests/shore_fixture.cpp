// shore_fixture.cpp - small binned shoreline files for the tests.
#include "shore_fixture.hpp"

#include <netcdf.h>

#include <algorithm>

RawShore emptyShore(int minutes)
{
    RawShore r;
    r.minutes = minutes;
    // The grid is 21600/minutes bins around the globe and 10800/minutes from pole to pole. For
    // example, 60 minutes gives 360 x 180 = 64800 bins. Every bin starts with no segments and all
    // corner levels 0.
    const size_t nBins = static_cast<size_t>(21600 / minutes) * (10800 / minutes);
    r.firstSeg.assign(nBins, 0);
    r.nSeg.assign(nBins, 0);
    r.levels.assign(nBins, 0);
    return r;
}

int bin1(int latS, int lonW)
{
    // Fixed to 1-degree bins: 360 per row, with row 0 spanning 89 to 90 N. For example, latS 36
    // and lonW 238 give 53 x 360 + 238 = 19318.
    return (89 - latS) * 360 + lonW;
}

short cornerLevels(int sw, int se, int ne, int nw)
{
    // Four 3-bit fields, south-west highest. Each level must be 0 to 7 to stay in its field; e.g.
    // (1, 0, 0, 0) gives 512.
    return static_cast<short>((sw << 9) | (se << 6) | (ne << 3) | nw);
}

void addSegment(RawShore *r, int b, int level, bool closed, const std::vector<std::pair<int, int>> &pts, int ant)
{
    // A bin's segments are read as nSeg entries starting at firstSeg, so they must be contiguous.
    // firstSeg is set only when the bin gets its first segment.
    if (r->nSeg[b] == 0)
        r->firstSeg[b] = static_cast<int>(r->segInfo.size());
    r->nSeg[b]++;
    const int entry = closed ? 4 : 0;
    // The point count starts at bit 9, the level takes bits 6-8, and the same entry value fills
    // both low 3-bit fields. For example, 3 points at level 1, closed, give 1536 | 64 | 32 | 4 =
    // 1636.
    r->segInfo.push_back((static_cast<int>(pts.size()) << 9) | (level << 6) | (entry << 3) | entry);
    r->segFirstPt.push_back(static_cast<int>(r->px.size()));
    r->ant.push_back(static_cast<signed char>(ant));
    for (const auto &p : pts) {
        // Going through unsigned short stores 0 to 65535 as the signed 16-bit bit pattern, e.g.
        // 65535 as -1.
        r->px.push_back(static_cast<short>(static_cast<unsigned short>(p.first)));
        r->py.push_back(static_cast<short>(static_cast<unsigned short>(p.second)));
    }
}

int writeShoreFile(const std::string &path, const RawShore &r)
{
    int id = -1;
    int rc = nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &id);
    if (rc != NC_NOERR)
        return rc;
    const int nx = 21600 / r.minutes, ny = 10800 / r.minutes;
    int dScalar, dBin, dSeg, dPt;
    nc_def_dim(id, "Dimension_of_scalar", 1, &dScalar);
    nc_def_dim(id, "Dimension_of_bin_arrays", r.firstSeg.size(), &dBin);
    // In netCDF a dimension of length 0 is the unlimited one, so empty segment and point arrays
    // get length 1 and are then left unwritten.
    nc_def_dim(id, "Dimension_of_segment_arrays", std::max<size_t>(1, r.segInfo.size()), &dSeg);
    nc_def_dim(id, "Dimension_of_point_arrays", std::max<size_t>(1, r.px.size()), &dPt);
    const std::pair<const char *, int> scalars[] = {
        {"Bin_size_in_minutes", r.minutes},
        {"N_bins_in_360_longitude_range", nx},
        {"N_bins_in_180_degree_latitude_range", ny},
        {"N_bins_in_file", static_cast<int>(r.firstSeg.size()) + r.binsInFileOffset},
        {"N_segments_in_file", static_cast<int>(r.segInfo.size())},
        {"N_points_in_file", static_cast<int>(r.px.size())},
    };
    std::vector<int> scalarIds;
    for (const auto &s : scalars) {
        int v;
        nc_def_var(id, s.first, NC_INT, 1, &dScalar, &v);
        scalarIds.push_back(v);
    }
    // vCount stays -1 when the counts are left out; the write below checks for that.
    int vFirst, vCount = -1, vLevels, vInfo, vFirstPt, vAnt, vX, vY;
    nc_def_var(id, "Id_of_first_segment_in_a_bin", r.firstSegAsShort ? NC_SHORT : NC_INT, 1, &dBin, &vFirst);
    if (!r.noSegmentCounts)
        nc_def_var(id, "N_segments_in_a_bin", NC_SHORT, 1, &dBin, &vCount);
    nc_def_var(id, "Embedded_node_levels_in_a_bin", NC_SHORT, 1, &dBin, &vLevels);
    nc_def_var(id, "Embedded_npts_levels_exit_entry_for_a_segment", NC_INT, 1, &dSeg, &vInfo);
    nc_def_var(id, "Id_of_first_point_in_a_segment", NC_INT, 1, &dSeg, &vFirstPt);
    nc_def_var(id, "Embedded_ANT_flag", NC_BYTE, 1, &dSeg, &vAnt);
    nc_def_var(id, "Relative_longitude_from_SW_corner_of_bin", NC_SHORT, 1, &dPt, &vX);
    nc_def_var(id, "Relative_latitude_from_SW_corner_of_bin", NC_SHORT, 1, &dPt, &vY);
    // Deflate level 9 with shuffle on the two point arrays and the segment info, which needs the
    // NC_NETCDF4 format chosen at creation.
    if (r.compress)
        for (int v : {vX, vY, vInfo})
            nc_def_var_deflate(id, v, 1, 1, 9);
    // Define mode ends here, and every value write must come after it. Each write runs only while
    // rc is NC_NOERR, so the first failure is the one kept.
    rc = nc_enddef(id);
    for (size_t k = 0; k < scalarIds.size() && rc == NC_NOERR; k++)
        rc = nc_put_var_int(id, scalarIds[k], &scalars[k].second);
    if (rc == NC_NOERR)
        rc = nc_put_var_int(id, vFirst, r.firstSeg.data());
    if (rc == NC_NOERR && vCount >= 0)
        rc = nc_put_var_short(id, vCount, r.nSeg.data());
    if (rc == NC_NOERR)
        rc = nc_put_var_short(id, vLevels, r.levels.data());
    if (rc == NC_NOERR && !r.segInfo.empty()) {
        rc = nc_put_var_int(id, vInfo, r.segInfo.data());
        if (rc == NC_NOERR)
            rc = nc_put_var_int(id, vFirstPt, r.segFirstPt.data());
        if (rc == NC_NOERR)
            rc = nc_put_var_schar(id, vAnt, r.ant.data());
    }
    if (rc == NC_NOERR && !r.px.empty()) {
        rc = nc_put_var_short(id, vX, r.px.data());
        if (rc == NC_NOERR)
            rc = nc_put_var_short(id, vY, r.py.data());
    }
    // The file is closed even after a failed write, and the first write error takes precedence
    // over the close's status.
    const int rc2 = nc_close(id);
    return rc != NC_NOERR ? rc : rc2;
}
