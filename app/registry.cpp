// The program's procedures, in the order of the global procedure table: a new
// procedure is one row here, in its module's place, and its own file.
#include "app/add_notes.h"
#include "app/browse.h"
#include "app/find_text.h"
#include "app/g_openfiles.h"
#include "app/main_menu.h"
#include "app/procedure.h"
#include "app/report_procedures.h"
#include "app/reports_menu.h"
#include "app/send_where.h"
#include "app/upd_vdr1.h"
#include "app/vdr1.h"

namespace vdr::app {

namespace {

constexpr ProcedureRow kProcedures[] = {
    Row<Vdr1Locals, Made<Vdr1Locals>, Vdr1>("VDR1.PRO", "VDR1"),
    Row<GOpenFilesLocals, Made<GOpenFilesLocals>, GOpenFiles>("VDR1.PRO", "G_OPENFILES"),
    Row<MainMenuLocals, Made<MainMenuLocals>, MainMenu>("VDR101.PRO", "MAIN_MENU"),
    Row<ReportsMenuLocals, Made<ReportsMenuLocals>, ReportsMenu>("VDR102.PRO", "REPORTS"),
    Row<SendWhereLocals, MadeWith<SendWhereLocals>, SendWhere>("VDR102.PRO", "SEND_WHERE"),
    // The six browses: one body, the layout of their row in app/browse_layouts.cpp.
    Row<BrowseLocals, BuildBrowse<0>, Browse>("VDR103.PRO", "SHO_PRODUCT"),
    Row<BrowseLocals, BuildBrowse<1>, Browse>("VDR104.PRO", "SHO_CLASS"),
    Row<BrowseLocals, BuildBrowse<2>, Browse>("VDR105.PRO", "SHO_COMPANY"),
    Row<BrowseLocals, BuildBrowse<3>, Browse>("VDR106.PRO", "SHO_CONTACT"),
    Row<BrowseLocals, BuildBrowse<4>, Browse>("VDR107.PRO", "SHO_CITY"),
    Row<BrowseLocals, BuildBrowse<5>, Browse>("VDR108.PRO", "SHO_STATE"),
    // The five listings and the labels: one body, the listings' layouts in the
    // rows of app/listing_layouts.cpp.
    Row<ReportLocals, BuildListing<0>, PrintReport>("VDR109.PRO", "RPT_PRODUCT"),
    Row<ReportLocals, BuildListing<1>, PrintReport>("VDR110.PRO", "RPT_CLASS"),
    Row<ReportLocals, BuildListing<2>, PrintReport>("VDR111.PRO", "RPT_COMPANY"),
    Row<ReportLocals, BuildListing<3>, PrintReport>("VDR112.PRO", "RPT_CITY"),
    Row<ReportLocals, BuildLabelLocals, PrintReport>("VDR113.PRO", "RPT_MAIL"),
    Row<UpdVdr1Locals, MadeWith<UpdVdr1Locals>, UpdVdr1>("VDR114.PRO", "UPD_VDR1"),
    Row<AddNotesLocals, MadeWith<AddNotesLocals>, AddNotes>("VDR114.PRO", "ADD_NOTES"),
    Row<ReportLocals, BuildListing<4>, PrintReport>("VDR115.PRO", "RPT_ZIP"),
    // The find window of the six browses.
    Row<FindTextLocals, BuildFindTextLocals, FindText>("VDR116.PRO", "FIND_TEXT"),
};

}  // namespace

std::span<const ProcedureRow> ProgramProcedures() {
    return kProcedures;
}

}  // namespace vdr::app
