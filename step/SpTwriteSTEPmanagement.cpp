// The configuration-management block that ends an AP203 file: product categories, the security
// classification, the approval, its dates and the persons and roles, all with fixed texts.
#include <cstdlib>

#include "step/SpTstepRECORDS.h"
#include "step/SpTwriteSTEP.h"

namespace {

using P = SpTstepPARAMS;

constexpr int32_t approvalCode = 32;
constexpr int32_t approvalDateTimeCode = 34;
constexpr int32_t approvalPersonCode = 35;
constexpr int32_t approvalRoleCode = 37;
constexpr int32_t approvalStatusCode = 38;
constexpr int32_t calendarDateCode = 57;
constexpr int32_t designApprovalCode = 62;
constexpr int32_t designDateAssignmentCode = 65;
constexpr int32_t designPersonAssignmentCode = 66;
constexpr int32_t designSecurityCode = 67;
constexpr int32_t utcOffsetCode = 96;
constexpr int32_t dateAndTimeCode = 103;
constexpr int32_t dateTimeRoleCode = 105;
constexpr int32_t localTimeCode = 165;
constexpr int32_t organizationCode = 182;
constexpr int32_t personCode = 196;
constexpr int32_t personOrganizationCode = 198;
constexpr int32_t personOrganizationRoleCode = 200;
constexpr int32_t productCategoryCode = 215;
constexpr int32_t categoryRelationshipCode = 216;
constexpr int32_t relatedCategoryCode = 229;
constexpr int32_t securityClassificationCode = 249;
constexpr int32_t securityLevelCode = 251;

void appendAll(SpTbasicARRAY<int32_t>& to, const SpTbasicARRAY<int32_t>& from)
{
    for (int32_t i = 0; i < from.count; ++i)
        to.append(from.items[i]);
}

SpTbasicARRAY<int32_t> joined(std::initializer_list<const SpTbasicARRAY<int32_t>*> lists)
{
    SpTbasicARRAY<int32_t> all{16};
    for (const auto* list : lists)
        appendAll(all, *list);
    return all;
}

SpTbasicARRAY<int32_t> one(int32_t n)
{
    SpTbasicARRAY<int32_t> list{1};
    list.append(n);
    return list;
}

} // namespace

SpTbasicARRAY<int32_t> SpTwriteSTEP::collectWrittenIds(int32_t SpTshapeDEFinfo::*field) const
{
    SpTbasicARRAY<int32_t> ids{16};
    for (const SpTshapeDEFinfo* record : {&geometryShape, &openShellShape, &solidShape})
        if (record->isWritten() && record->*field)
            ids.append(record->*field);
    for (const auto& products : instanceProducts)
        for (const SpTshapeDEFinfo* record : products)
            if (record->isWritten() && record->*field)
                ids.append(record->*field);
    return ids;
}

SpTbasicARRAY<int32_t> SpTwriteSTEP::collectSourcedFormationIds() const
{
    return collectWrittenIds(&SpTshapeDEFinfo::sourcedFormationId);
}

SpTbasicARRAY<int32_t> SpTwriteSTEP::collectDefinitionIds() const
{
    return collectWrittenIds(&SpTshapeDEFinfo::definitionId);
}

SpTbasicARRAY<int32_t> SpTwriteSTEP::collectProductIds() const
{
    return collectWrittenIds(&SpTshapeDEFinfo::productId);
}

SpTbasicARRAY<int32_t> SpTwriteSTEP::collectUsageIds() const
{
    SpTbasicARRAY<int32_t> ids{16};
    for (const auto& products : instanceProducts)
        for (const SpTshapeDEFinfo* record : products)
            appendAll(ids, record->usageIds);
    return ids;
}

void SpTwriteSTEP::writeProductCategories(const SpTbasicARRAY<int32_t>& products, const char* category)
{
    const int32_t part = P::record(*this, productCategoryCode).str("part").str("").end();
    const int32_t related = P::record(*this, relatedCategoryCode).str(category).str("").refs(products).end();
    P::record(*this, categoryRelationshipCode).str("").str("").ref(part).ref(related).end();
}

int32_t SpTwriteSTEP::writeSecurityClassification()
{
    if (securityClassificationId)
        return securityClassificationId;
    const int32_t level = P::record(*this, securityLevelCode).str("unclassified").end();
    securityClassificationId = P::record(*this, securityClassificationCode).str("").str("").ref(level).end();
    return securityClassificationId;
}

int32_t SpTwriteSTEP::writeApproval()
{
    if (approvalId)
        return approvalId;
    const int32_t status = P::record(*this, approvalStatusCode).str("approved").end();
    approvalId = P::record(*this, approvalCode).ref(status).str("").end();
    return approvalId;
}

int32_t SpTwriteSTEP::writeLocalTime()
{
    // The zone's offset of the write time itself, minutes included: one sample, so no hour can
    // change between two readings of the clock.
    const long east = writeTime.tm_gmtoff / 60;
    const long magnitude = std::labs(east);
    P offset = P::record(*this, utcOffsetCode).integer(static_cast<int32_t>(magnitude / 60));
    if (magnitude % 60)
        offset.integer(static_cast<int32_t>(magnitude % 60));
    else
        offset.raw("$");
    const int32_t zone = offset.raw(east > 0 ? ".AHEAD." : ".BEHIND.").end();
    return P::record(*this, localTimeCode)
        .integer(writeTime.tm_hour)
        .integer(writeTime.tm_min)
        .real(writeTime.tm_sec)
        .ref(zone)
        .end();
}

int32_t SpTwriteSTEP::writeDateAndTime()
{
    if (dateAndTimeId)
        return dateAndTimeId;
    const int32_t date = P::record(*this, calendarDateCode)
                             .integer(writeTime.tm_year + 1900)
                             .integer(writeTime.tm_mday)
                             .integer(writeTime.tm_mon + 1)
                             .end();
    const int32_t time = writeLocalTime();
    dateAndTimeId = P::record(*this, dateAndTimeCode).ref(date).ref(time).end();
    return dateAndTimeId;
}

int32_t SpTwriteSTEP::writePersonAndOrganization()
{
    if (personOrganizationId)
        return personOrganizationId;
    const int32_t person =
        P::record(*this, personCode).str("UNSPECIFIED").str("UNSPECIFIED").raw("$").raw("$").raw("$").raw("$").end();
    const int32_t organization =
        P::record(*this, organizationCode).str("UNSPECIFIED").str("UNSPECIFIED").str("UNSPECIFIED").end();
    personOrganizationId = P::record(*this, personOrganizationCode).ref(person).ref(organization).end();
    return personOrganizationId;
}

void SpTwriteSTEP::writeTopCategories()
{
    SpTbasicARRAY<int32_t> topProducts{3};
    for (const SpTshapeDEFinfo* record : {&geometryShape, &openShellShape, &solidShape})
        if (record->isWritten() && record->productId)
            topProducts.append(record->productId);
    if (topProducts.count > 0)
        writeProductCategories(topProducts, "detail");
}

void SpTwriteSTEP::writeInstanceCategories()
{
    for (const auto& list : instanceProducts) {
        SpTbasicARRAY<int32_t> assembly{8};
        for (const SpTshapeDEFinfo* record : list)
            if (record->productId)
                assembly.append(record->productId);
        if (assembly.count > 0)
            writeProductCategories(assembly, "assembly");
    }
}

void SpTwriteSTEP::writeDesignSecurity(const SpTbasicARRAY<int32_t>& formations, const SpTbasicARRAY<int32_t>& usages)
{
    const int32_t security = writeSecurityClassification();
    P::record(*this, designSecurityCode).ref(security).refs(joined({&formations, &usages})).end();
}

void SpTwriteSTEP::writeDesignApproval(const SpTbasicARRAY<int32_t>& formations,
                                       const SpTbasicARRAY<int32_t>& definitions)
{
    const int32_t approval = writeApproval();
    const SpTbasicARRAY<int32_t> security = one(securityClassificationId);
    P::record(*this, designApprovalCode).ref(approval).refs(joined({&security, &formations, &definitions})).end();
}

void SpTwriteSTEP::writeApprovalDateTime()
{
    const int32_t dateTime = writeDateAndTime();
    P::record(*this, approvalDateTimeCode).ref(dateTime).ref(approvalId).end();
}

void SpTwriteSTEP::writeDateAssignment(const char* role, const SpTbasicARRAY<int32_t>& items)
{
    const int32_t r = P::record(*this, dateTimeRoleCode).str(role).end();
    P::record(*this, designDateAssignmentCode).ref(dateAndTimeId).ref(r).refs(items).end();
}

void SpTwriteSTEP::writeCreationDate(const SpTbasicARRAY<int32_t>& definitions)
{
    writeDateAssignment("creation_date", definitions);
}

void SpTwriteSTEP::writeClassificationDate()
{
    writeDateAssignment("classification_date", one(securityClassificationId));
}

void SpTwriteSTEP::writeApprovalPerson()
{
    const int32_t person = writePersonAndOrganization();
    const int32_t approver = P::record(*this, approvalRoleCode).str("approver").end();
    P::record(*this, approvalPersonCode).ref(person).ref(approvalId).ref(approver).end();
}

void SpTwriteSTEP::writePersonAssignment(const char* role, const SpTbasicARRAY<int32_t>& items)
{
    const int32_t r = P::record(*this, personOrganizationRoleCode).str(role).end();
    P::record(*this, designPersonAssignmentCode).ref(personOrganizationId).ref(r).refs(items).end();
}

void SpTwriteSTEP::writeCreator(const SpTbasicARRAY<int32_t>& formations, const SpTbasicARRAY<int32_t>& definitions)
{
    writePersonAssignment("creator", joined({&formations, &definitions}));
}

void SpTwriteSTEP::writeDesignSupplier(const SpTbasicARRAY<int32_t>& formations)
{
    writePersonAssignment("design_supplier", formations);
}

void SpTwriteSTEP::writeClassificationOfficer()
{
    writePersonAssignment("classification_officer", one(securityClassificationId));
}

void SpTwriteSTEP::writeDesignOwner(const SpTbasicARRAY<int32_t>& products)
{
    writePersonAssignment("design_owner", products);
}

void SpTwriteSTEP::writeManagementData()
{
    const SpTbasicARRAY<int32_t> formations = collectSourcedFormationIds();
    const SpTbasicARRAY<int32_t> definitions = collectDefinitionIds();
    const SpTbasicARRAY<int32_t> products = collectProductIds();
    const SpTbasicARRAY<int32_t> usages = collectUsageIds();
    writeTopCategories();
    writeInstanceCategories();
    // Each step writes the shared record it names first; the later ones take it from its cache.
    writeDesignSecurity(formations, usages);
    writeDesignApproval(formations, definitions);
    writeApprovalDateTime();
    writeCreationDate(definitions);
    writeClassificationDate();
    writeApprovalPerson();
    writeCreator(formations, definitions);
    writeDesignSupplier(formations);
    writeClassificationOfficer();
    writeDesignOwner(products);
}
