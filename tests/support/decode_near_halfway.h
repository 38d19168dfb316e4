// Decode inputs whose table doubles lie near a halfway point of single
// precision, on the wrong side of it: trusting such a double rounds to
// another float than srgbToLinear's. The rounding guard must send every one
// of them to the platform's pow.
//
// Found once by a sweep program, not kept: it ran every float of the table's
// range (0x3D25AEE7..0x53870A3D, 0.04045 < v with u below 2^40, about
// 3.8e8 floats) on x86-64 and compared the float of each table double with
// the float of pow(u, 2.4); the tests check the latter against long double.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

namespace lumivex::test {

// Every float whose powerByTable double misrounds: 108. Their table doubles
// lie 0 to 984 units of the last place from the halfway point (the farthest:
// 0x43771384, 247.08), their exact values at least 2, so a pow within one
// unit rounds to the float of the exact value.
inline constexpr uint32_t kTableMisroundedInputs[] = {
    0x3D2B0A23u, 0x3D4BB491u, 0x3D5CEA21u, 0x3D91C0DAu, 0x3DAB7B1Bu, 0x3DAFF1F8u, 0x3E05ACBAu,
    0x3E38C6FEu, 0x3EEDAA10u, 0x3FBE9008u, 0x3FD9AF6Eu, 0x3FECF821u, 0x3FFA4D78u, 0x4039C13Cu,
    0x40461129u, 0x40B94442u, 0x40BA5E83u, 0x41452AD8u, 0x4172DB78u, 0x41ED759Du, 0x41FA5A5Au,
    0x429E6F6Cu, 0x42D2444Bu, 0x42EB6529u, 0x4349B73Au, 0x436CB392u, 0x4374871Fu, 0x43771384u,
    0x446DD707u, 0x447D05BDu, 0x44BA2947u, 0x44CEF62Au, 0x44FDBFECu, 0x45B6DC71u, 0x45CF0BF6u,
    0x45F38EF6u, 0x460AA250u, 0x4649DA7Au, 0x464C5AC0u, 0x46560A7Du, 0x465EE6ABu, 0x46DB81C0u,
    0x46ED5AEAu, 0x4710E4DAu, 0x472FF765u, 0x4767AAF1u, 0x48013255u, 0x48104AE4u, 0x483DFEA2u,
    0x487118E6u, 0x4904E982u, 0x49C59A45u, 0x49E0B9ABu, 0x49F4025Eu, 0x4A0E3FC5u, 0x4A462FD0u,
    0x4A65BDD4u, 0x4A7664E0u, 0x4A79C6FEu, 0x4AC3A970u, 0x4AF9A131u, 0x4B5E6860u, 0x4B816B11u,
    0x4B8ABDB8u, 0x4B990932u, 0x4BA56B43u, 0x4BF47E69u, 0x4C1668D3u, 0x4C2DBC7Fu, 0x4C33558Fu,
    0x4C878091u, 0x4C9526A6u, 0x4CCAF554u, 0x4CD5096Au, 0x4CF1747Fu, 0x4D0F4FD2u, 0x4D8A2D06u,
    0x4DA944B0u, 0x4DE81544u, 0x4DF7D45Eu, 0x4E55346Au, 0x4E589C4Cu, 0x4E6E2331u, 0x4E940C80u,
    0x4EBA8997u, 0x4F8B2B02u, 0x4F8C1E2Fu, 0x4FA95CF8u, 0x4FB7ED98u, 0x4FD43C82u, 0x501617DAu,
    0x501B9CD6u, 0x503CE19Du, 0x50A88F11u, 0x50BB0F38u, 0x50EBAD3Cu, 0x5101BE53u, 0x51387C3Fu,
    0x51665A42u, 0x516C737Cu, 0x51A93E27u, 0x51CB6740u, 0x525697F3u, 0x52618E51u, 0x52AE5326u,
    0x53241795u, 0x534EEDFBu, 0x537239CCu
};

// Every float whose double in the eight-lane (AVX-512) form misrounds: 11.
// That form takes the power of two by a polynomial, not the table, so its
// last bits differ; all but 0x529E6CA9 misround in the table form too.
inline constexpr uint32_t kWideMisroundedInputs[] = {
    0x41452AD8u, 0x41ED759Du, 0x44FDBFECu, 0x4B816B11u, 0x4DE81544u, 0x501617DAu, 0x501B9CD6u,
    0x50A88F11u, 0x50EBAD3Cu, 0x529E6CA9u, 0x534EEDFBu
};

// Both lists as floats, one after the other.
inline std::vector<float> nearHalfwayInputs() {
    std::vector<float> v;
    for (const uint32_t bits : kTableMisroundedInputs) v.push_back(std::bit_cast<float>(bits));
    for (const uint32_t bits : kWideMisroundedInputs) v.push_back(std::bit_cast<float>(bits));
    return v;
}

}  // namespace lumivex::test
