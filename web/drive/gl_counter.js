// gl_counter.js - a page init script that counts what the page asks of WebGL 2, frame by frame.
//
// Installed before the page's own scripts (gl_cost.mjs does it through playwright), it wraps every
// method of WebGL2RenderingContext.prototype and offers itself to the page as
// window.quilloxFrameProbe: the page's fixed-step mode calls begin(seconds) before the step that
// draws the frame at `seconds` and end(seconds) after it (web/page/page.js). Each such frame
// becomes one entry of window.quilloxFrameProbe.frames:
//
//   {seconds, calls, draws, uniformCalls, stateCalls, resent, bytes, byMethod}
//
// - calls: every WebGL method called, including the read-back of the kept frame;
// - draws: drawArrays, drawElements and their instanced and ranged forms;
// - stateCalls / uniformCalls: the calls that set a value the context keeps (listed below);
// - resent: those of them that set the value the context already held;
// - bytes: what bufferData, bufferSubData, texImage2D and texSubImage2D hand over from memory.
//
// What the context holds is followed from the calls seen since the context was made, starting
// from WebGL's documented start values, so a call re-sending a start value counts as re-sent too.
// Vertex-array state (attribute arrays, the element buffer) is followed per vertex array object.
"use strict";

(() => {
  const proto = WebGL2RenderingContext.prototype;
  const GL = WebGL2RenderingContext;

  const counts = {calls: 0, draws: 0, uniformCalls: 0, stateCalls: 0, resent: 0, bytes: 0, byMethod: {}};
  let counting = false;
  const frames = [];

  const drawMethods = new Set(["drawArrays", "drawElements", "drawArraysInstanced", "drawElementsInstanced",
    "drawRangeElements"]);

  // Per context: what it holds, as a map from a key naming one piece of state to its value.
  const held = new WeakMap();
  function stateOf(gl) {
    let state = held.get(gl);
    if (!state) {
      state = {values: new Map(), vao: null, activeUnit: 0, program: null, ids: new WeakMap(), nextId: 1};
      const start = {
        "blendFunc": "1,0", "depthFunc": String(GL.LESS), "depthMask": "true", "cullFace": String(GL.BACK),
        "frontFace": String(GL.CCW), "clearColor": "0,0,0,0", "clearDepth": "1", "colorMask": "true,true,true,true",
        "lineWidth": "1", "useProgram": "0", "bindVertexArray": "0", "activeTexture": String(GL.TEXTURE0),
        [`pixelStorei:${GL.PACK_ALIGNMENT}`]: "4", [`pixelStorei:${GL.UNPACK_ALIGNMENT}`]: "4",
      };
      for (const cap of [GL.BLEND, GL.DEPTH_TEST, GL.CULL_FACE, GL.SCISSOR_TEST, GL.STENCIL_TEST, GL.POLYGON_OFFSET_FILL])
        state.values.set(`enable:${cap}`, "false");
      for (const [key, value] of Object.entries(start)) state.values.set(key, value);
      held.set(gl, state);
    }
    return state;
  }

  // A stable name for a WebGL object (program, buffer, texture, location), for use in keys.
  function idOf(state, object) {
    if (object === null || object === undefined) return "0";
    if (typeof object !== "object") return String(object);
    let id = state.ids.get(object);
    if (id === undefined) {
      id = state.nextId++;
      state.ids.set(object, id);
    }
    return String(id);
  }

  // The values a typed-array argument carries (with WebGL 2's source offset and length).
  function arrayValues(data, offset, length) {
    if (!ArrayBuffer.isView(data) && !Array.isArray(data)) return String(data);
    const from = offset || 0;
    const to = length ? from + length : data.length;
    return Array.prototype.join.call(data.subarray ? data.subarray(from, to) : data.slice(from, to), ",");
  }

  // For a state or uniform call: [key, value] of what it sets, or null for any other call.
  function whatItSets(gl, method, args) {
    const state = stateOf(gl);
    const vao = idOf(state, state.vao);
    switch (method) {
      case "enable": return [`enable:${args[0]}`, "true"];
      case "disable": return [`enable:${args[0]}`, "false"];
      case "blendFunc": case "depthFunc": case "depthMask": case "cullFace": case "frontFace": case "clearColor":
      case "clearDepth": case "colorMask": case "lineWidth": case "viewport": case "scissor": case "blendEquation":
      case "blendFuncSeparate": case "blendColor": case "depthRange":
        return [method, args.join(",")];
      case "pixelStorei": return [`pixelStorei:${args[0]}`, String(args[1])];
      case "activeTexture": return ["activeTexture", String(args[0])];
      case "useProgram": return ["useProgram", idOf(state, args[0])];
      case "bindVertexArray": return ["bindVertexArray", idOf(state, args[0])];
      case "bindBuffer":
        // The element buffer belongs to the vertex array object; the others to the context.
        return [args[0] === GL.ELEMENT_ARRAY_BUFFER ? `bindBuffer:${vao}:${args[0]}` : `bindBuffer:${args[0]}`,
          idOf(state, args[1])];
      case "bindTexture": return [`bindTexture:${state.activeUnit}:${args[0]}`, idOf(state, args[1])];
      case "enableVertexAttribArray": return [`attribArray:${vao}:${args[0]}`, "true"];
      case "disableVertexAttribArray": return [`attribArray:${vao}:${args[0]}`, "false"];
      case "vertexAttribPointer": case "vertexAttribIPointer":
        return [`attribPointer:${vao}:${args[0]}`,
          `${args.slice(1).join(",")}@${state.values.get(`bindBuffer:${GL.ARRAY_BUFFER}`) || "0"}`];
      default: break;
    }
    if (/^vertexAttrib[1-4]f$/.test(method)) return [`vertexAttrib:${args[0]}`, args.slice(1).join(",")];
    if (/^vertexAttrib[1-4]fv$/.test(method)) return [`vertexAttrib:${args[0]}`, arrayValues(args[1])];
    if (method.startsWith("uniform") && method !== "uniformBlockBinding") {
      const key = `uniform:${idOf(state, state.program)}:${idOf(state, args[0])}`;
      if (method.startsWith("uniformMatrix")) return [key, arrayValues(args[2], args[3], args[4])];
      if (method.endsWith("v")) return [key, arrayValues(args[1], args[2], args[3])];
      return [key, args.slice(1).join(",")];
    }
    return null;
  }

  function bytesPerPixel(format, type) {
    const components = {[GL.RGBA]: 4, [GL.RGB]: 3, [GL.LUMINANCE_ALPHA]: 2, [GL.RG]: 2}[format] || 1;
    const size = type === GL.FLOAT ? 4 : type === GL.UNSIGNED_SHORT || type === GL.HALF_FLOAT ? 2 : 1;
    return components * size;
  }

  // Bytes handed over from memory by one upload call.
  function uploadBytes(method, args) {
    let data, offset, length;
    if (method === "bufferData") [, data, , offset, length] = args;
    else if (method === "bufferSubData") [, , data, offset, length] = args;
    else if (method === "texImage2D" && args.length >= 9) {
      return ArrayBuffer.isView(args[8]) ? args[3] * args[4] * bytesPerPixel(args[6], args[7]) : 0;
    } else if (method === "texSubImage2D" && args.length >= 9) {
      return ArrayBuffer.isView(args[8]) ? args[4] * args[5] * bytesPerPixel(args[6], args[7]) : 0;
    } else return 0;
    if (!ArrayBuffer.isView(data)) return 0;
    const perElement = data.BYTES_PER_ELEMENT || 1;
    if (length) return length * perElement;
    return data.byteLength - (offset || 0) * perElement;
  }

  for (const method of Object.getOwnPropertyNames(proto)) {
    const descriptor = Object.getOwnPropertyDescriptor(proto, method);
    if (typeof descriptor.value !== "function" || method === "constructor") continue;
    const original = descriptor.value;
    proto[method] = function (...args) {
      const sets = whatItSets(this, method, args);
      if (counting) {
        counts.calls++;
        counts.byMethod[method] = (counts.byMethod[method] || 0) + 1;
        if (drawMethods.has(method)) counts.draws++;
        if (sets) {
          if (sets[0].startsWith("uniform:")) counts.uniformCalls++;
          else counts.stateCalls++;
          if (stateOf(this).values.get(sets[0]) === sets[1]) counts.resent++;
        }
        counts.bytes += uploadBytes(method, args);
      }
      const state = stateOf(this);
      if (sets) state.values.set(sets[0], sets[1]);
      if (method === "useProgram") state.program = args[0];
      else if (method === "bindVertexArray") state.vao = args[0];
      else if (method === "activeTexture") state.activeUnit = args[0] - GL.TEXTURE0;
      return original.apply(this, args);
    };
  }

  window.quilloxFrameProbe = {
    framesPerSample: 1,
    frames,
    begin() {
      for (const key of Object.keys(counts)) counts[key] = key === "byMethod" ? {} : 0;
      counting = true;
    },
    end(seconds) {
      counting = false;
      frames.push({seconds, ...counts, byMethod: {...counts.byMethod}});
    },
  };
})();
