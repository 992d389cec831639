// chunk_ids.h - the 3D Studio (.3ds) chunk ids: the reader, our writer, the duck and the test
// fixtures all name chunks from this one list.
//
// A chunk is a 16-bit id, a 32-bit length that counts its own 6-byte header, then its payload
// and children. Only the ids the reader acts on change what the show draws; the rest are here so
// the files we write look like the ones 3D Studio writes.
#pragma once

#include <cstdint>

namespace quillox {
namespace chunk {

// ---- file and model ----------------------------------------------------------------------------
constexpr std::uint16_t mainFile = 0x4D4D;
constexpr std::uint16_t fileVersion = 0x0002;
constexpr std::uint16_t modelData = 0x3D3D;
constexpr std::uint16_t meshVersion = 0x3D3E;
constexpr std::uint16_t masterScale = 0x0100;

// ---- colours and percentages -------------------------------------------------------------------
constexpr std::uint16_t colourFloat = 0x0010;
constexpr std::uint16_t colourBytes = 0x0011;
constexpr std::uint16_t colourBytesLinear = 0x0012;
constexpr std::uint16_t colourFloatLinear = 0x0013;
constexpr std::uint16_t percentShort = 0x0030;

// ---- materials ---------------------------------------------------------------------------------
constexpr std::uint16_t material = 0xAFFF;
constexpr std::uint16_t materialName = 0xA000;
constexpr std::uint16_t ambient = 0xA010;
constexpr std::uint16_t diffuse = 0xA020;
constexpr std::uint16_t specular = 0xA030;
constexpr std::uint16_t shininess = 0xA040;
constexpr std::uint16_t shininessStrength = 0xA041;
constexpr std::uint16_t shading = 0xA100;
constexpr std::uint16_t textureMap = 0xA200;
constexpr std::uint16_t mapFileName = 0xA300;

// ---- objects -----------------------------------------------------------------------------------
constexpr std::uint16_t object = 0x4000;
constexpr std::uint16_t mesh = 0x4100;
constexpr std::uint16_t vertices = 0x4110;
constexpr std::uint16_t faces = 0x4120;
constexpr std::uint16_t faceGroup = 0x4130;
constexpr std::uint16_t mapping = 0x4140;
constexpr std::uint16_t smoothingGroups = 0x4150;
constexpr std::uint16_t localAxes = 0x4160;
constexpr std::uint16_t light = 0x4600;
constexpr std::uint16_t camera = 0x4700;

// ---- keyframer ---------------------------------------------------------------------------------
constexpr std::uint16_t keyframes = 0xB000;
constexpr std::uint16_t objectNode = 0xB002;
constexpr std::uint16_t cameraNode = 0xB003;
constexpr std::uint16_t targetNode = 0xB004;
constexpr std::uint16_t lightNode = 0xB005;
constexpr std::uint16_t activeSegment = 0xB008;
constexpr std::uint16_t currentFrame = 0xB009;
constexpr std::uint16_t keyframeHeader = 0xB00A;
constexpr std::uint16_t nodeHeader = 0xB010;
constexpr std::uint16_t pivot = 0xB013;
constexpr std::uint16_t positionTrack = 0xB020;
constexpr std::uint16_t rotationTrack = 0xB021;
constexpr std::uint16_t scaleTrack = 0xB022;
constexpr std::uint16_t fieldOfViewTrack = 0xB023;
constexpr std::uint16_t rollTrack = 0xB024;
constexpr std::uint16_t nodeId = 0xB030;

} // namespace chunk
} // namespace quillox
