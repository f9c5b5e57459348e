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
