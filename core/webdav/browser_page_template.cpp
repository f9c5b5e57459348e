/*
 * Holds the markup, style and script of the browser file manager as one string with two kinds of
 * placeholder: {{key}} for texts in the markup and __ORBVANE_...__ for script values and the
 * read-only style. In the page, go() and open() change st, loadDir() fills cache piece by piece,
 * and render() redraws the list from both. Uploading, creating, renaming and deleting go out
 * through fetch() with the headers from hdr(), and a success asks for a fresh listing. Sorting and
 * theme are remembered in localStorage, while the browser history carries the folder and, on
 * narrow screens, the opened file.
 */
#include "core/webdav/browser_page.h"

namespace orbvane {

// The page is self-contained: style and script inline, every text from the
// map "T", every request to origin + BASE + server path.
const char* BrowserPage::pageTemplate()
{
    // The PAGE delimiter is needed because the script contains a parenthesis followed by a quote,
    // which would end a plain raw string. T, AUTH, BASE, DEVICES and RO receive bare expressions,
    // so each value must be a complete JavaScript literal, quotes included. BASE must not end in a
    // slash, as the paths after it start with one. loadDir() asks for 100 entries at a time: with
    // 100 of 250 loaded, the last row shows 150 left, and scrolling near it requests offset 100.
    // step() wraps around: with three files, going back from index 0 gives 2.
    return R"PAGE(<!DOCTYPE html>
<html lang="{{htmlLang}}">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width,initial-scale=1">
<title>Halvora Connect — {{titleSuffix}}</title>
<style>
:root{--bg:#f6f7f9;--fg:#1c1f24;--muted:#6b7280;--card:#fff;--line:#e3e6ea;--acc:#2f6fed;--sel:#e6eefc}
:root[data-theme=dark]{--bg:#14161a;--fg:#e8eaed;--muted:#9aa0a6;--card:#1d2025;--line:#2c3036;--acc:#7aa7ff;--sel:#26324a}
*{box-sizing:border-box}body{margin:0;font:15px/1.4 system-ui,-apple-system,Segoe UI,Roboto,sans-serif;background:var(--bg);color:var(--fg)}
header{display:flex;align-items:center;gap:10px;padding:10px 14px;border-bottom:1px solid var(--line);background:var(--card);flex-wrap:wrap}
header h1{font-size:17px;margin:0}header .tag{color:var(--muted);font-size:13px}header .sp{flex:1}
button,.btn{font:inherit;background:var(--card);color:var(--fg);border:1px solid var(--line);border-radius:8px;padding:5px 10px;cursor:pointer;text-decoration:none;display:inline-block}
button:hover,.btn:hover{border-color:var(--acc)}select{font:inherit;background:var(--card);color:var(--fg);border:1px solid var(--line);border-radius:8px;padding:4px}
#bar{display:flex;gap:6px;align-items:center;padding:8px 14px;flex-wrap:wrap}#crumbs{flex:1;min-width:120px;color:var(--muted);overflow:hidden;text-overflow:ellipsis;white-space:nowrap}
#crumbs a{color:var(--acc);cursor:pointer;text-decoration:none}
#main{display:flex;height:calc(100vh - 112px)}#side{width:360px;min-width:260px;border-right:1px solid var(--line);overflow:auto}
#stage{flex:1;display:flex;flex-direction:column;align-items:center;justify-content:center;overflow:auto;position:relative;padding:10px}
.row{display:flex;align-items:center;gap:8px;padding:7px 12px;cursor:pointer;border-bottom:1px solid var(--line)}.row:hover{background:var(--sel)}
.row.sel{background:var(--sel)}.row .n{flex:1;overflow:hidden;text-overflow:ellipsis;white-space:nowrap}.row .s{color:var(--muted);font-size:12px}
.row .tw{width:16px;text-align:center;color:var(--muted)}.ind{display:inline-block}
#stage img,#stage video{max-width:100%;max-height:calc(100vh - 200px)}#stage pre{white-space:pre-wrap;word-break:break-word;max-width:100%;max-height:calc(100vh - 200px);overflow:auto;background:var(--card);padding:10px;border-radius:8px;width:100%}
#stage iframe{width:100%;height:calc(100vh - 200px);border:0}.gal{display:flex;gap:6px;margin-top:8px;flex-wrap:wrap;justify-content:center}
.muted{color:var(--muted)}#drop{position:fixed;inset:0;background:rgba(47,111,237,.15);border:3px dashed var(--acc);display:none;align-items:center;justify-content:center;font-size:20px;z-index:10}
#tip{color:var(--muted);font-size:12px;padding:4px 14px}dialog{background:var(--card);color:var(--fg);border:1px solid var(--line);border-radius:12px;max-width:640px}
#toast{position:fixed;bottom:16px;left:50%;transform:translateX(-50%);background:#c62828;color:#fff;padding:8px 14px;border-radius:8px;display:none;z-index:20}
#mact{display:none}
@media (max-width:700px){#main{display:block;height:auto}#side{width:100%;border:0}#stage{display:none;min-height:60vh}
body.file #side{display:none}body.file #stage{display:flex}#mact{display:inline-flex;gap:6px}#rename,#del{display:none}}
</style>
__ORBVANE_ROSTYLE__
</head>
<body>
<header><h1 id="title">{{deviceFiles}}</h1><span class="tag">{{tagline}}</span><span class="sp"></span>
<a id="devices" class="btn" style="display:none">{{devices}}</a>
<a class="btn" href="https://halvora.com/" target="_blank" rel="noopener">halvora.com</a>
<button id="theme" title="{{themeTitle}}">◐</button><button id="help">{{btnHelp}}</button></header>
<div id="bar"><button id="back">← {{back}}</button><span id="crumbs"></span>
<select id="sort" title="{{sortTitle}}"><option value="name">{{sortName}}</option><option value="time">{{sortTime}}</option><option value="size">{{sortSize}}</option></select>
<select id="sdir" title="{{sortDirTitle}}"><option value="asc">{{sortAsc}}</option><option value="desc">{{sortDesc}}</option></select>
<label id="uplabel" class="btn">{{upload}}<input id="file" type="file" multiple hidden></label>
<button id="mkdir">+ {{folder}}</button><button id="rename">{{rename}}</button><button id="del">{{delete}}</button>
<span id="mact"><button id="mren">{{rename}}</button><button id="mdel">{{delete}}</button></span>
<button id="zip">{{downloadZip}}</button></div>
<div id="tip">{{dropTip}}</div>
<div id="main"><div id="side"></div><div id="stage"><div class="muted">{{selectFile}}</div></div></div>
<div id="drop">{{dropHere}}</div><div id="toast"></div>
<dialog id="helpdlg"><h3>{{helpTitle}}</h3><div id="helpbody"></div><p><button id="helpclose">{{close}}</button></p></dialog>
<script>
"use strict";
const T=__ORBVANE_T__;const AUTH=__ORBVANE_AUTH__;const BASE=__ORBVANE_BASE__;const DEVICES=__ORBVANE_DEVICES__;const RO=__ORBVANE_RO__==="1";
const ORIGIN=location.origin;
const IMG=["png","jpg","jpeg","gif","webp","svg","bmp","heic","heif","avif"];
const VID=["mp4","webm","mov","mkv","m4v","3gp","avi","flv","wmv","ts","m2ts","mts","mpg","mpeg","vob","ogv"];
const REMUX=["mkv","avi","flv","wmv","ts","m2ts","mts","mpg","mpeg","vob","ogv"];
const AUD=["mp3","wav","ogg","oga","m4a","aac","flac","opus"];
const TXT=["txt","md","json","csv","html","htm","css","js","ts","py","sql","xml","yaml","yml","ini","log","sh","c","h","cpp","hpp","java","kt","go","rs","swift","rb","php","conf","toml"];
const $=id=>document.getElementById(id);
const st={path:"/",sort:localStorage.getItem("orbvane_sort")||"name",dir:localStorage.getItem("orbvane_sdir")||"asc",sel:null,files:[],idx:-1};
const cache={};const opened={"/":true};
function dirOf(p){return cache[p]||(cache[p]={entries:[],total:0,loading:false,loaded:false,err:null})}
function cur(){return dirOf(st.path)}
function enc(p){return p.split("/").map(encodeURIComponent).join("/")}
function url(p){return ORIGIN+BASE+p}
function hdr(extra){const h=Object.assign({},extra||{});if(AUTH)h["Authorization"]=AUTH;return h}
function ext(n){const i=n.lastIndexOf(".");return i<0?"":n.slice(i+1).toLowerCase()}
function kind(n){const e=ext(n);if(IMG.includes(e))return"img";if(VID.includes(e))return"vid";if(AUD.includes(e))return"aud";if(TXT.includes(e))return"txt";if(e==="pdf")return"pdf";return"other"}
function icon(e){if(e.dir)return"📁";return{img:"🖼",vid:"🎬",aud:"🎵",txt:"📄",pdf:"📕",other:"📦"}[kind(e.name)]}
function size(b){const u=T.units;if(b<1024)return b+" "+u[0];let i=0,v=b;while(v>=1024&&i<u.length-1){v/=1024;i++}return v.toFixed(1)+" "+u[i]}
function fmt(s,v){return s.replace("%s",v)}
function toast(t){const e=$("toast");e.textContent=t;e.style.display="block";clearTimeout(toast.t);toast.t=setTimeout(()=>e.style.display="none",4000)}
function mobile(){return innerWidth<=700}
function text(tag,t,cls){const e=document.createElement(tag);e.textContent=t;if(cls)e.className=cls;return e}
function crumbs(){const c=$("crumbs");c.textContent="";const parts=st.path.split("/").filter(Boolean);const root=document.createElement("a");root.textContent=T.deviceFiles;root.onclick=()=>go("/");c.appendChild(root);let acc="/";for(const p of parts){acc+=p+"/";const a=document.createElement("a");const to=acc;a.textContent=p;a.onclick=()=>go(to);c.appendChild(document.createTextNode(" / "));c.appendChild(a)}}
async function loadDir(p,reset){const d=dirOf(p);if(d.loading)return;d.loading=true;const off=reset?0:d.entries.length;
 try{const r=await fetch(url(enc(p))+"?json=1&offset="+off+"&limit=100&sort="+st.sort+"&dir="+st.dir,{headers:hdr()});if(!r.ok)throw new Error(r.status);
  const j=await r.json();if(reset)d.entries=[];d.entries=d.entries.concat(j.entries);d.total=j.total;d.err=null}
 catch(e){d.err=e.message}finally{d.loading=false;d.loaded=true}render()}
function loadPage(reset){return loadDir(st.path,reset)}
function reloadAll(){const ps=new Set([st.path]);if(!mobile())for(const k of Object.keys(opened))if(opened[k])ps.add(k);for(const k of Object.keys(cache))delete cache[k];for(const p of ps)loadDir(p,true)}
let obs=null;
function pad(el,depth){el.style.paddingLeft=(12+depth*16)+"px";return el}
function render(){const s=$("side");s.textContent="";if(obs)obs.disconnect();
 obs=new IntersectionObserver(es=>{for(const x of es)if(x.isIntersecting)loadDir(x.target.dataset.p,false)},{root:mobile()?null:s,rootMargin:"300px"});
 st.files=cur().entries.filter(e=>!e.dir&&kind(e.name)!=="other"&&kind(e.name)!=="pdf");
 if(mobile())renderDir(s,st.path,0,false);else renderDir(s,"/",0,true)}
function renderDir(s,p,depth,tree){const d=dirOf(p);
 if(d.err){s.appendChild(pad(text("div",(p==="/"?T.loadError:T.errorShort)+" ("+d.err+")","row muted"),depth));return}
 if(!d.loaded){s.appendChild(pad(text("div",T.loading,"row muted"),depth));return}
 if(!d.entries.length){s.appendChild(pad(text("div",T.empty,"row muted"),depth));return}
 for(const e of d.entries){const full=p+e.name+(e.dir?"/":"");const r=document.createElement("div");
  const chosen=e.dir?(tree&&full===st.path&&!st.sel):(p===st.path&&st.sel===e.name);r.className="row"+(chosen?" sel":"");pad(r,depth);
  if(tree){const tw=text("span",e.dir?(opened[full]?"▾":"▸"):"","tw");if(e.dir)tw.onclick=ev=>{ev.stopPropagation();toggle(full)};r.appendChild(tw)}
  r.appendChild(text("span",icon(e),"ind"));r.appendChild(text("span",e.name,"n"));if(!e.dir)r.appendChild(text("span",size(e.size),"s"));
  r.onclick=()=>{if(e.dir)go(full);else{if(p!==st.path){st.path=p;crumbs()}open(e)}};s.appendChild(r);
  if(tree&&e.dir&&opened[full])renderDir(s,full,depth+1,true)}
 const left=d.total-d.entries.length;if(left>0){const m=pad(text("div",fmt(T.moreN,left),"row muted"),depth);m.dataset.p=p;s.appendChild(m);obs.observe(m)}}
function toggle(p){opened[p]=!opened[p];if(opened[p]&&!dirOf(p).loaded)loadDir(p,true);else render()}
function go(p,noPush){st.path=p;st.sel=null;document.body.classList.remove("file");if(!noPush)history.pushState({p:p},"");crumbs();
 $("stage").textContent="";$("stage").appendChild(text("div",T.selectFile,"muted"));
 let acc="/";opened["/"]=true;for(const part of p.split("/").filter(Boolean)){acc+=part+"/";opened[acc]=true;if(!mobile()&&acc!==p&&!dirOf(acc).loaded)loadDir(acc,true)}
 if(!mobile()&&p!=="/"&&!dirOf("/").loaded)loadDir("/",true);loadDir(p,true)}
function open(e,noPush){st.sel=e.name;render();st.idx=st.files.findIndex(f=>f.name===e.name);if(mobile()){document.body.classList.add("file");if(!noPush)history.pushState({p:st.path,f:e.name},"")}show(e)}
function show(e){const stg=$("stage");stg.textContent="";const href=url(enc(st.path+e.name));const k=kind(e.name);const tools=document.createElement("div");tools.className="gal";
 const btn=(t,f,title)=>{const b=text("button",t);if(title)b.title=title;b.onclick=f;tools.appendChild(b);return b};
 if(st.files.length>1&&st.idx>=0){btn("‹",()=>step(-1),T.prevTitle);btn("›",()=>step(1),T.nextTitle)}
 let media=null;
 if(k==="img"){media=document.createElement("img");media.src=href+"?thumb=1";media.alt=e.name;btn(T.original,()=>{media.src=href;toast.bind(null)},T.originalTitle);
  const a1=document.createElement("a");a1.className="btn";a1.textContent=T.downloadOriginal;a1.href=href;a1.download=e.name;tools.appendChild(a1);
  const a2=document.createElement("a");a2.className="btn";a2.textContent=T.downloadCompressed;a2.href=href+"?thumb=2";a2.download=e.name.replace(/\.[^.]*$/,"")+".jpg";tools.appendChild(a2)}
 else if(k==="vid"){media=document.createElement("video");media.controls=true;media.src=REMUX.includes(ext(e.name))?href+"?remux=1":href}
 else if(k==="aud"){media=document.createElement("audio");media.controls=true;media.src=href}
 else if(k==="txt"){media=text("pre",T.loading);fetch(href,{headers:hdr()}).then(r=>{if(!r.ok)throw new Error(r.status);return r.text()}).then(t=>media.textContent=t.slice(0,1000000)).catch(x=>media.textContent=T.readFailed+" ("+x.message+")")}
 else if(k==="pdf"){media=document.createElement("iframe");media.src=href}
 else{media=text("div",T.noPreview,"muted")}
 if(k!=="img"){const a=document.createElement("a");a.className="btn";a.textContent=T.download;a.href=href;a.download=e.name;tools.appendChild(a)}
 if(media&&k!=="other")btn("⛶",()=>(stg.requestFullscreen?stg.requestFullscreen():0),T.fullscreenTitle);
 if(!RO)btn("🗑",()=>del({dir:false,name:e.name,parent:st.path}),T.deleteFileTitle);
 stg.appendChild(text("div",e.name,"muted"));stg.appendChild(media);stg.appendChild(tools)}
function step(d){if(!st.files.length)return;st.idx=(st.idx+d+st.files.length)%st.files.length;const e=st.files[st.idx];st.sel=e.name;render();show(e)}
function parentOf(p){const parts=p.split("/").filter(Boolean);parts.pop();return "/"+parts.map(x=>x+"/").join("")}
function target(){const e=cur().entries.find(x=>x.name===st.sel);if(e)return{dir:false,name:e.name,parent:st.path};
 if(st.path==="/")return null;return{dir:true,name:st.path.split("/").filter(Boolean).pop(),parent:parentOf(st.path)}}
async function del(t){t=t||target();if(!t||RO)return;if(!confirm(fmt(T.confirmDelete,t.name)))return;
 const r=await fetch(url(enc(t.parent+t.name))+(t.dir?"/":""),{method:"DELETE",headers:hdr()});if(!r.ok&&r.status!==204){toast(T.deleteFailed+": "+r.status);return}
 if(mobile()&&document.body.classList.contains("file"))history.back();if(t.dir){delete cache[t.parent];go(t.parent)}else{st.sel=null;loadPage(true)}}
async function ren(){const t=target();if(!t)return;const n=prompt(T.renamePrompt,t.name);if(!n||n===t.name)return;
 const r=await fetch(url(enc(t.parent+t.name))+(t.dir?"/":""),{method:"MOVE",headers:hdr({"Destination":ORIGIN+BASE+enc(t.parent)+encodeURIComponent(n)+(t.dir?"/":""),"Overwrite":"F"})});
 if(!r.ok){toast(T.renameFailed+": "+r.status);return}if(t.dir){delete cache[t.parent];go(t.parent+n+"/")}else{st.sel=n;loadPage(true)}}
async function mkdir(){const n=prompt(T.newFolderPrompt);if(!n)return;const r=await fetch(url(enc(st.path+n))+"/",{method:"MKCOL",headers:hdr()});if(!r.ok){toast(T.mkdirFailed+": "+r.status);return}loadPage(true)}
async function putFile(rel,f){const r=await fetch(url(enc(st.path+rel)),{method:"PUT",headers:hdr(),body:f});if(!r.ok)throw new Error(r.status)}
async function upload(items){try{for(const [rel,f] of items)await putFile(rel,f)}catch(x){toast(T.uploadFailed+": "+x.message)}loadPage(true)}
function readEntry(en,prefix,out){return new Promise(res=>{if(en.isFile){en.file(f=>{out.push([prefix+en.name,f]);res()},()=>res())}else if(en.isDirectory){const rd=en.createReader();const all=[];
 const next=()=>rd.readEntries(async es=>{if(!es.length){for(const c of all)await readEntry(c,prefix+en.name+"/",out);res()}else{all.push(...es);next()}},()=>res());next()}else res()})}
$("file").onchange=ev=>upload([...ev.target.files].map(f=>[f.name,f]));
let dragDepth=0;addEventListener("dragenter",ev=>{if(RO)return;ev.preventDefault();dragDepth++;$("drop").textContent=T.dropInto+(st.path);$("drop").style.display="flex"});
addEventListener("dragleave",()=>{if(--dragDepth<=0){dragDepth=0;$("drop").style.display="none"}});addEventListener("dragover",ev=>ev.preventDefault());
addEventListener("drop",async ev=>{ev.preventDefault();dragDepth=0;$("drop").style.display="none";if(RO)return;const out=[];const items=[...(ev.dataTransfer.items||[])];
 const entries=items.map(i=>i.webkitGetAsEntry&&i.webkitGetAsEntry()).filter(Boolean);if(entries.length){for(const en of entries)await readEntry(en,"",out)}else{for(const f of ev.dataTransfer.files)out.push([f.name,f])}upload(out)});
$("mkdir").onclick=mkdir;$("rename").onclick=ren;$("mren").onclick=ren;$("del").onclick=()=>del();$("mdel").onclick=()=>del();
$("zip").onclick=()=>{location.href=url(enc(st.path))+"?zip=1"};
$("back").onclick=()=>history.back();
$("sort").value=st.sort;$("sdir").value=st.dir;$("sort").onchange=ev=>{st.sort=ev.target.value;localStorage.setItem("orbvane_sort",st.sort);reloadAll()};
$("sdir").onchange=ev=>{st.dir=ev.target.value;localStorage.setItem("orbvane_sdir",st.dir);reloadAll()};
function applyTheme(){const t=localStorage.getItem("orbvane_theme")||(matchMedia("(prefers-color-scheme: dark)").matches?"dark":"light");document.documentElement.dataset.theme=t}
$("theme").onclick=()=>{const t=document.documentElement.dataset.theme==="dark"?"light":"dark";localStorage.setItem("orbvane_theme",t);applyTheme()};applyTheme();
$("help").onclick=()=>{const esc=s=>s.replace(/[&<>"']/g,c=>({"&":"&amp;","<":"&lt;",">":"&gt;","\"":"&quot;","'":"&#39;"}[c]));
 $("helpbody").innerHTML=T.helpBody.split("{o}").join(esc(ORIGIN)).split("{h}").join(esc(location.host));$("helpdlg").showModal()};$("helpclose").onclick=()=>$("helpdlg").close();
if(DEVICES){$("devices").href=ORIGIN+DEVICES;$("devices").style.display=""}
document.title="Halvora Connect — "+T.titleSuffix;
addEventListener("keydown",ev=>{if(ev.target.tagName==="INPUT")return;const vid=document.querySelector("#stage video");const fs=!!document.fullscreenElement;
 if((ev.key==="ArrowRight"||ev.key==="ArrowLeft")&&st.sel&&(!vid||fs)){step(ev.key==="ArrowRight"?1:-1);ev.preventDefault()}
 else if((ev.key==="ArrowDown"||ev.key==="ArrowUp")&&!mobile()&&st.files.length){step(ev.key==="ArrowDown"?1:-1);ev.preventDefault()}});
$("stage").addEventListener("wheel",ev=>{if(!st.sel||Math.abs(ev.deltaY)<30||ev.target.tagName==="PRE")return;step(ev.deltaY>0?1:-1)},{passive:true});
let tx=0,ty=0;$("stage").addEventListener("touchstart",ev=>{tx=ev.touches[0].clientX;ty=ev.touches[0].clientY},{passive:true});
$("stage").addEventListener("touchend",ev=>{const dx=ev.changedTouches[0].clientX-tx,dy=ev.changedTouches[0].clientY-ty;if(Math.abs(dx)>48&&Math.abs(dx)>1.6*Math.abs(dy))step(dx<0?1:-1)},{passive:true});
addEventListener("popstate",ev=>{const s=ev.state||{p:"/"};if(s.f&&s.p===st.path){const e=cur().entries.find(x=>x.name===s.f);if(e){open(e,true);return}}if(s.p!==st.path)go(s.p,true);else{document.body.classList.remove("file");st.sel=null;render()}});
let wasMobile=mobile();addEventListener("resize",()=>{if(mobile()!==wasMobile){wasMobile=mobile();if(!wasMobile)for(const k of Object.keys(opened))if(opened[k]&&!dirOf(k).loaded)loadDir(k,true);render()}});
const start=decodeURIComponent(location.pathname.slice(BASE.length))||"/";history.replaceState({p:start},"");go(start.endsWith("/")?start:start+"/",true);
</script>
</body>
</html>
)PAGE";
}

} // namespace orbvane
